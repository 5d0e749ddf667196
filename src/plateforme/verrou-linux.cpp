#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "plateforme/verrou.hpp"

namespace vornal::plateforme {

Resultat<std::optional<VerrouFichier>> VerrouFichier::prendre(
    const std::filesystem::path& fichier) {
  const int d = ::open(fichier.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (d < 0) return Echec(std::strerror(errno));
  // flock belongs to the open file: children started later do not inherit
  // it (close-on-exec), and a second open in this process is refused too.
  int r;
  do r = ::flock(d, LOCK_EX | LOCK_NB);
  while (r != 0 && errno == EINTR);
  if (r != 0) {
    const int e = errno;
    ::close(d);
    if (e == EWOULDBLOCK) return std::optional<VerrouFichier>();
    return Echec(std::strerror(e));
  }
  return std::optional<VerrouFichier>(VerrouFichier(d));
}

VerrouFichier::VerrouFichier(VerrouFichier&& autre) noexcept
    : descripteur_(std::exchange(autre.descripteur_, -1)) {}

VerrouFichier& VerrouFichier::operator=(VerrouFichier&& autre) noexcept {
  if (this != &autre) {
    if (descripteur_ >= 0) ::close(descripteur_);
    descripteur_ = std::exchange(autre.descripteur_, -1);
  }
  return *this;
}

VerrouFichier::~VerrouFichier() {
  if (descripteur_ >= 0) ::close(descripteur_);
}

}  // namespace vornal::plateforme
