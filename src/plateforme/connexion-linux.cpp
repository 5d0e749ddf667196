/*
 * Tests whether something listens on a loopback TCP port. It starts a non-blocking connect, waits
 * with poll until the deadline, then reads the outcome from SO_ERROR. The RAII socket closes its
 * descriptor on every return, and a connection whose local end is the very port it targets counts
 * as none.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "plateforme/connexion.hpp"

namespace vornal::plateforme {

namespace {

class Socket {
 public:
  // Non-blocking, so connect returns at once and the whole wait is bounded by poll; close-on-exec
  // keeps the descriptor out of programs this process executes.
  Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The system may give a connection the very port it goes to as its own end
// when nothing listens there: connected to itself, it reached no server.
bool vers_soi_meme(int fd, std::uint16_t port) {
  sockaddr_in local{};
  socklen_t taille = sizeof local;
  return ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &taille) == 0 &&
         local.sin_port == htons(port) && local.sin_addr.s_addr == htonl(INADDR_LOOPBACK);
}

}  // namespace

bool connexion_locale_etablie(std::uint16_t port, std::chrono::milliseconds delai) {
  Socket s;
  if (s.fd() < 0) return false;
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(port);
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&adresse), sizeof adresse) == 0)
    return !vers_soi_meme(s.fd(), port);
  // EINPROGRESS means the handshake is still under way; any other errno, such as a refusal, ends
  // the test with false.
  if (errno != EINPROGRESS) return false;

  const auto fin = std::chrono::steady_clock::now() + delai;
  for (;;) {
    const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(
        fin - std::chrono::steady_clock::now());
    if (reste.count() < 0) return false;
    pollfd attente{s.fd(), POLLOUT, 0};
    const int pret = ::poll(&attente, 1, static_cast<int>(reste.count()));
    // An interrupted poll is retried, with the time left recomputed from `fin`.
    if (pret < 0 && errno == EINTR) continue;
    if (pret <= 0) return false;
    int erreur = 0;
    socklen_t taille = sizeof erreur;
    // Once writable, SO_ERROR holds the outcome of the connect: 0 when it is established, else the
    // refusal or failure.
    if (::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &erreur, &taille) != 0) return false;
    return erreur == 0 && !vers_soi_meme(s.fd(), port);
  }
}

}  // namespace vornal::plateforme
