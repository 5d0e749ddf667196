/*
 * Builds a loopback listener whose accept queue is already taken by its own client socket, so
 * further connects get no answer. The port is published only once binding, listening and that
 * first connect all succeeded.
 */
#include "outils/ecoute_pleine.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vornal::test {

EcoutePleine::EcoutePleine() {
  ecoute_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  occupant_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (ecoute_ < 0 || occupant_ < 0) return;
  // sin_port stays 0, so bind picks a free port, read back by getsockname for the connect.
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t taille = sizeof adresse;
  // A backlog of 0 holds one connection never accepted; the next waits.
  if (::bind(ecoute_, reinterpret_cast<sockaddr*>(&adresse), taille) != 0 ||
      ::listen(ecoute_, 0) != 0 ||
      ::getsockname(ecoute_, reinterpret_cast<sockaddr*>(&adresse), &taille) != 0 ||
      ::connect(occupant_, reinterpret_cast<sockaddr*>(&adresse), taille) != 0)
    return;
  // Set last, so ok() is false if even the occupying connect failed.
  port_ = ntohs(adresse.sin_port);
}

EcoutePleine::~EcoutePleine() {
  if (occupant_ >= 0) ::close(occupant_);
  if (ecoute_ >= 0) ::close(ecoute_);
}

}  // namespace vornal::test
