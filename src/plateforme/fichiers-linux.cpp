#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "plateforme/chemins.hpp"
#include "plateforme/copie.hpp"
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

// Closes the descriptor when it goes out of scope, unless it was handed on.
class Descripteur {
 public:
  explicit Descripteur(int fd) : fd_(fd) {}
  ~Descripteur() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descripteur(const Descripteur&) = delete;
  Descripteur& operator=(const Descripteur&) = delete;
  int get() const { return fd_; }
  int liberer() { return std::exchange(fd_, -1); }
  // 0, or the errno of the close.
  int fermer() { return ::close(liberer()) == 0 ? 0 : errno; }

 private:
  int fd_;
};

// The only kind of file the launcher writes or reads back as its own: a link
// would reach a file elsewhere, a FIFO would make it wait for a reader.
bool fichier_propre(const struct stat& infos) {
  return S_ISREG(infos.st_mode) && infos.st_nlink == 1;
}

std::string refus_ecriture(const std::filesystem::path& chemin) {
  return "refus d'ecrire dans " + texte_chemin(chemin) + " : lien ou fichier special";
}

// The open descriptor, as `ouvrir_en_ecriture` describes it.
Resultat<int> ouvrir_propre(const std::filesystem::path& chemin, Ouverture mode,
                            Acces acces = Acces::commun) {
  const mode_t droits = acces == Acces::prive ? 0600 : 0666;
  // No O_TRUNC: it would empty another name's file before the check below.
  // O_NONBLOCK: a FIFO without a reader fails at once rather than waiting.
  const int drapeaux = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC |
                       (mode == Ouverture::remplacer ? 0 : O_APPEND);
  for (int essai = 0; essai < 3; ++essai) {
    // Once something was removed the name must be ours anew: exclusively.
    Descripteur fd(::open(chemin.c_str(), drapeaux | (essai > 0 ? O_EXCL : 0), droits));
    if (fd.get() >= 0) {
      struct stat infos {};
      if (::fstat(fd.get(), &infos) != 0) return Echec(texte_errno(errno));
      // O_NONBLOCK does nothing to a regular file's reads and writes.
      if (fichier_propre(infos)) {
        if (mode == Ouverture::remplacer && infos.st_size > 0 && ::ftruncate(fd.get(), 0) != 0)
          return Echec(texte_errno(errno));
        // A file left by an older launcher, or under another umask.
        if (acces == Acces::prive && (infos.st_mode & 07777) != droits &&
            ::fchmod(fd.get(), droits) != 0)
          return Echec(texte_errno(errno));
        return fd.liberer();
      }
    } else if (errno != ELOOP && errno != ENXIO && errno != EEXIST) {
      // ELOOP: a symbolic link; ENXIO: a FIFO or socket nobody reads.
      return Echec(texte_errno(errno));
    }
    if (mode == Ouverture::reprendre) return Echec(refus_ecriture(chemin));
    if (::unlink(chemin.c_str()) != 0 && errno != ENOENT) return Echec(texte_errno(errno));
  }
  return Echec(refus_ecriture(chemin));
}

Resultat<Flux> flux(Resultat<int> fd, const char* mode) {
  if (!fd) return Echec(std::move(fd.error()));
  std::FILE* f = ::fdopen(*fd, mode);
  if (f == nullptr) {
    const int code = errno;
    ::close(*fd);
    return Echec(texte_errno(code));
  }
  return Flux(f);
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

namespace {

Attributs depuis_stat(const struct stat& infos) {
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
  a.liens = static_cast<std::uint64_t>(infos.st_nlink);
  return a;
}

}  // namespace

std::optional<Attributs> attributs(const std::filesystem::path& chemin) {
  struct stat infos {};
  if (::lstat(chemin.c_str(), &infos) != 0) return std::nullopt;
  return depuis_stat(infos);
}

std::optional<Attributs> AttributsArbre::attributs(std::string_view relatif) {
  const auto barre = relatif.rfind('/');
  const std::string_view parent = barre == std::string_view::npos ? "" : relatif.substr(0, barre);
  if (!parent_vu_ || parent != parent_) {
    // A folder is opened only once a second entry of it comes: a list in no
    // order costs what a lookup of each path costs.
    fermer();
    parent_.assign(parent);
    parent_vu_ = true;
    return plateforme::attributs(racine_ / relatif);
  }
  if (!ouverture_vue_) {
    ouverture_vue_ = true;
    dossier_ = ::open((racine_ / parent_).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  if (dossier_ < 0) return plateforme::attributs(racine_ / relatif);
  nom_.assign(barre == std::string_view::npos ? relatif : relatif.substr(barre + 1));
  struct stat infos {};
  if (::fstatat(dossier_, nom_.c_str(), &infos, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return depuis_stat(infos);
}

void AttributsArbre::fermer() {
  if (dossier_ >= 0) ::close(dossier_);
  dossier_ = -1;
  ouverture_vue_ = false;
}

std::optional<std::uint64_t> modif_flux(std::FILE* flux) {
  struct stat infos {};
  if (std::fflush(flux) != 0 || ::fstat(::fileno(flux), &infos) != 0) return std::nullopt;
  return millisecondes(infos.st_mtim);
}

Resultat<Flux> ouvrir_en_ecriture(const std::filesystem::path& chemin, Ouverture mode) {
  return flux(ouvrir_propre(chemin, mode), mode == Ouverture::remplacer ? "wb" : "ab");
}

Resultat<Flux> ouvrir_en_lecture(const std::filesystem::path& chemin) {
  const auto refus = [&chemin] {
    return "refus de lire " + texte_chemin(chemin) + " : lien ou fichier special";
  };
  Descripteur fd(::open(chemin.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return Echec(errno == ELOOP ? refus() : texte_errno(errno));
  struct stat infos {};
  if (::fstat(fd.get(), &infos) != 0) return Echec(texte_errno(errno));
  if (!fichier_propre(infos)) return Echec(refus());
  return flux(fd.liberer(), "rb");
}

Resultat<std::uint64_t> ecrire_fichier(const std::filesystem::path& chemin, std::string_view octets,
                                       bool ajout) {
  const auto erreur = [] { return texte_errno(errno); };
  auto ouvert = ouvrir_propre(chemin, ajout ? Ouverture::reprendre : Ouverture::remplacer);
  if (!ouvert) return Echec(std::move(ouvert.error()));
  const int fd = *ouvert;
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

bool ajouter_octets(const std::filesystem::path& chemin, std::string_view octets, Acces acces) {
  // O_APPEND with one write keeps each line whole even beside other writers.
  const auto ouvert = ouvrir_propre(chemin, Ouverture::ajouter, acces);
  if (!ouvert) return false;
  const int fd = *ouvert;
  const ssize_t ecrit = ::write(fd, octets.data(), octets.size());
  const bool ferme = ::close(fd) == 0;
  return ecrit == static_cast<ssize_t>(octets.size()) && ferme;
}

Resultat<void> ajouter_durablement(const std::filesystem::path& chemin, std::string_view octets) {
  const auto ouvert = ouvrir_propre(chemin, Ouverture::ajouter, Acces::commun);
  if (!ouvert) return Echec(ouvert.error());
  const int fd = *ouvert;
  int echec = ecrire_tout(fd, octets);
  if (echec == 0 && ::fdatasync(fd) != 0) echec = errno;
  if (::close(fd) != 0 && echec == 0) echec = errno;
  if (echec != 0) return Echec(texte_errno(echec));
  return {};
}

Resultat<void> ecrire_par_renommage(const std::filesystem::path& chemin, std::string_view contenu,
                                    Acces acces) {
  return ecrire_par_renommage(
      chemin, [contenu](const Morceau& ecrire) { ecrire(contenu); }, acces);
}

Resultat<void> ecrire_par_renommage(const std::filesystem::path& chemin,
                                    const std::function<void(const Morceau&)>& produire,
                                    Acces acces) {
  std::filesystem::path temporaire = chemin;
  temporaire += ".tmp";
  auto ouvert = ouvrir_propre(temporaire, Ouverture::remplacer, acces);
  if (!ouvert) return Echec(std::move(ouvert.error()));
  const int fd = *ouvert;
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
  // place whatever this says.
  synchroniser_dossier(chemin.parent_path());
  return {};
}

void synchroniser_dossier(const std::filesystem::path& dossier) {
  // Some file systems refuse to flush a folder.
  Descripteur fd(
      ::open(dossier.empty() ? "." : dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) (void)::fsync(fd.get());
}

Resultat<void> preparer_executable(const std::filesystem::path& fichier,
                                   const std::filesystem::path& modele) {
  struct stat droits {};
  if (::stat(modele.c_str(), &droits) != 0) return Echec(texte_errno(errno));
  Descripteur fd(::open(fichier.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return Echec(errno == ELOOP ? refus_ecriture(fichier) : texte_errno(errno));
  struct stat infos {};
  if (::fstat(fd.get(), &infos) != 0) return Echec(texte_errno(errno));
  if (!fichier_propre(infos)) return Echec(refus_ecriture(fichier));
  if (::fchmod(fd.get(), droits.st_mode & 07777) != 0) return Echec(texte_errno(errno));
  // Its bytes reach the disk before a rename gives it the program's name.
  if (::fdatasync(fd.get()) != 0) return Echec(texte_errno(errno));
  if (const int echec = fd.fermer(); echec != 0) return Echec(texte_errno(echec));
  return {};
}

Resultat<void> garder_sous(const std::filesystem::path& fichier,
                           const std::filesystem::path& autre) {
  if (::link(fichier.c_str(), autre.c_str()) == 0) return {};
  // exFAT, FAT and some FUSE file systems have no hard links.
  std::filesystem::path temporaire = autre;
  temporaire += ".tmp";
  return copier_par_renommage(fichier, autre, temporaire);
}

}  // namespace vornal::plateforme
