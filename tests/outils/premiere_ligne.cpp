/*
 * Reads from a pipe until a line feed, the end of input or a 60 s poll timeout, then closes it.
 */
#include "outils/premiere_ligne.hpp"

#include <poll.h>
#include <unistd.h>

namespace vornal::test {

std::string lire_premiere_ligne(int fd) {
  std::string ligne;
  pollfd attente{fd, POLLIN, 0};
  // Bytes read after the line feed in the same 64-byte chunk stay in the result.
  while (ligne.find('\n') == std::string::npos && ::poll(&attente, 1, 60'000) > 0) {
    char tampon[64];
    const ssize_t lus = ::read(fd, tampon, sizeof tampon);
    if (lus <= 0) break;
    ligne.append(tampon, static_cast<std::size_t>(lus));
  }
  ::close(fd);
  return ligne;
}

}  // namespace vornal::test
