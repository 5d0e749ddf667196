#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "plateforme/copie.hpp"
#include "plateforme/fichiers.hpp"

namespace vornal::plateforme {

namespace {

std::string texte_errno(int code) {
  return texte_erreur_systeme(std::error_code(code, std::system_category()));
}

constexpr std::size_t taille_morceau = 1 << 20;

// Every byte of `entree` into `sortie`: 0, or the errno of the failure.
int copier_tout(int entree, int sortie) {
  const auto tampon = std::make_unique_for_overwrite<char[]>(taille_morceau);
  for (;;) {
    const ssize_t lu = ::read(entree, tampon.get(), taille_morceau);
    if (lu < 0 && errno == EINTR) continue;
    if (lu < 0) return errno;
    if (lu == 0) return 0;
    std::size_t fait = 0;
    while (fait < static_cast<std::size_t>(lu)) {
      const ssize_t ecrit =
          ::write(sortie, tampon.get() + fait, static_cast<std::size_t>(lu) - fait);
      if (ecrit < 0 && errno == EINTR) continue;
      // A write that makes no progress is a full disk.
      if (ecrit <= 0) return ecrit == 0 ? ENOSPC : errno;
      fait += static_cast<std::size_t>(ecrit);
    }
  }
}

}  // namespace

Resultat<void> copier_par_renommage(const std::filesystem::path& source,
                                    const std::filesystem::path& cible,
                                    const std::filesystem::path& temporaire) {
  const int entree = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (entree < 0) return Echec(texte_errno(errno));
  // A copy an earlier run left when it was stopped, or anything else there.
  if (::unlink(temporaire.c_str()) != 0 && errno != ENOENT) {
    const int erreur = errno;
    ::close(entree);
    return Echec(texte_errno(erreur));
  }
  const int sortie =
      ::open(temporaire.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (sortie < 0) {
    const int erreur = errno;
    ::close(entree);
    return Echec(texte_errno(erreur));
  }
  int echec = copier_tout(entree, sortie);
  // The copy runs as the source does (the launcher's copy must stay a program).
  struct stat infos {};
  if (echec == 0 && ::fstat(entree, &infos) != 0) echec = errno;
  if (echec == 0 && ::fchmod(sortie, infos.st_mode & 07777) != 0) echec = errno;
  ::close(entree);
  // The bytes reach the disk before the name points at them: a power cut
  // after the rename must not leave an empty game file that the record proves.
  if (echec == 0 && ::fdatasync(sortie) != 0) echec = errno;
  if (::close(sortie) != 0 && echec == 0) echec = errno;
  if (echec == 0 && ::rename(temporaire.c_str(), cible.c_str()) != 0) echec = errno;
  if (echec != 0) {
    ::unlink(temporaire.c_str());
    return Echec(texte_errno(echec));
  }
  // The rename lives in the folder; best effort, as for the records.
  synchroniser_dossier(cible.parent_path());
  return {};
}

}  // namespace vornal::plateforme
