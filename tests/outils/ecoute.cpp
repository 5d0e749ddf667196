/*
 * Opens a TCP socket listening on loopback at the given port, or at one the kernel picks. port_
 * stays 0 after any failed step, which is what ok() reads.
 */
#include "outils/ecoute.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vornal::test {

Ecoute::Ecoute(std::uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  const int oui = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(port);
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The same struct is read back by getsockname to learn the port the kernel chose for 0.
  socklen_t taille = sizeof adresse;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&adresse), taille) != 0 || ::listen(fd_, 16) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&adresse), &taille) != 0)
    return;
  port_ = ntohs(adresse.sin_port);
}

Ecoute::~Ecoute() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace vornal::test
