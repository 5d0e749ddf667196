#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "plateforme/fichiers.hpp"

namespace vornal::plateforme {

namespace {

std::string texte_errno(int code) {
  return texte_erreur_systeme(std::error_code(code, std::system_category()));
}

// All the bytes, however many calls it takes: 0, or the errno of the failure.
int ecrire_tout(int fd, std::string_view octets) {
  while (!octets.empty()) {
    const ssize_t ecrit = ::write(fd, octets.data(), octets.size());
    if (ecrit < 0 && errno == EINTR) continue;
    // A write that makes no progress is a full disk.
    if (ecrit <= 0) return ecrit == 0 ? ENOSPC : errno;
    octets.remove_prefix(static_cast<std::size_t>(ecrit));
  }
  return 0;
}

std::uint64_t millisecondes(const struct timespec& t) {
  if (t.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(t.tv_sec) * 1000 +
         static_cast<std::uint64_t>(t.tv_nsec) / 1'000'000;
}

}  // namespace

std::optional<std::uint64_t> modif_fichier(const std::filesystem::path& chemin) {
  struct stat infos {};
  if (::stat(chemin.c_str(), &infos) != 0) return std::nullopt;
  return millisecondes(infos.st_mtim);
}

std::optional<Attributs> attributs(const std::filesystem::path& chemin) {
  struct stat infos {};
  if (::lstat(chemin.c_str(), &infos) != 0) return std::nullopt;
  Attributs a;
  if (S_ISREG(infos.st_mode)) {
    a.genre = Attributs::Genre::fichier;
  } else if (S_ISDIR(infos.st_mode)) {
    a.genre = Attributs::Genre::dossier;
  } else if (S_ISLNK(infos.st_mode)) {
    a.genre = Attributs::Genre::lien;
  }
  a.taille = infos.st_size < 0 ? 0 : static_cast<std::uint64_t>(infos.st_size);
  a.modif = millisecondes(infos.st_mtim);
  a.appareil = static_cast<std::uint64_t>(infos.st_dev);
  a.noeud = static_cast<std::uint64_t>(infos.st_ino);
  return a;
}

std::optional<std::uint64_t> modif_flux(std::FILE* flux) {
  struct stat infos {};
  if (std::fflush(flux) != 0 || ::fstat(::fileno(flux), &infos) != 0) return std::nullopt;
  return millisecondes(infos.st_mtim);
}

Resultat<std::uint64_t> ecrire_fichier(const std::filesystem::path& chemin, std::string_view octets,
                                       bool ajout) {
  const auto erreur = [] { return texte_errno(errno); };
  const int fd =
      ::open(chemin.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (ajout ? O_APPEND : O_TRUNC), 0666);
  if (fd < 0) return Echec(erreur());
  if (const int echec = ecrire_tout(fd, octets); echec != 0) {
    ::close(fd);
    return Echec("ecriture : " + texte_errno(echec));
  }
  // The time the writes left, read before the close gives the handle up.
  struct stat infos {};
  const std::uint64_t modif = ::fstat(fd, &infos) == 0 ? millisecondes(infos.st_mtim) : 0;
  if (::close(fd) != 0) return Echec(erreur());
  return modif;
}

bool ajouter_octets(const std::filesystem::path& chemin, std::string_view octets) {
  // O_APPEND with one write keeps each line whole even beside other writers.
  const int fd = ::open(chemin.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const ssize_t ecrit = ::write(fd, octets.data(), octets.size());
  const bool ferme = ::close(fd) == 0;
  return ecrit == static_cast<ssize_t>(octets.size()) && ferme;
}

Resultat<void> ecrire_par_renommage(const std::filesystem::path& chemin, std::string_view contenu) {
  return ecrire_par_renommage(chemin, [contenu](const Morceau& ecrire) { ecrire(contenu); });
}

Resultat<void> ecrire_par_renommage(const std::filesystem::path& chemin,
                                    const std::function<void(const Morceau&)>& produire) {
  std::filesystem::path temporaire = chemin;
  temporaire += ".tmp";
  const int fd = ::open(temporaire.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Echec(texte_errno(errno));
  int echec = 0;  // the first failing step's errno
  produire([fd, &echec](std::string_view morceau) {
    if (echec == 0) echec = ecrire_tout(fd, morceau);
  });
  // The bytes reach the disk before the name points at them: otherwise a
  // power cut soon after the rename may leave the record empty.
  if (echec == 0 && ::fdatasync(fd) != 0) echec = errno;
  if (::close(fd) != 0 && echec == 0) echec = errno;
  if (echec != 0) return Echec(texte_errno(echec));
  std::error_code erreur;
  std::filesystem::rename(temporaire, chemin, erreur);
  if (erreur) return Echec(texte_erreur_systeme(erreur));
  // The rename itself lives in the folder. Best effort: the new record is in
  // place whatever this says, and some file systems refuse to flush a folder.
  const auto parent = chemin.parent_path();
  const int dossier =
      ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dossier >= 0) {
    (void)::fsync(dossier);
    ::close(dossier);
  }
  return {};
}

}  // namespace vornal::plateforme
