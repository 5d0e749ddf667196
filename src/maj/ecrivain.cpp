/*
 * Writes a download to an open file while hashing it, either directly through the caller's buffer
 * or, in background mode, by filling 64 KiB blocks that a thread of its own writes in order. Full
 * blocks go from bloc_ into file_ through confier_bloc; boucle takes them under mutex_, writes
 * them without the lock and returns each buffer to libres_ for reuse. The first write failure
 * stays in erreur_ and is reported by the next ecrire or by terminer, which runs once; the
 * destructor calls it.
 */
#include "maj/ecrivain.hpp"

#include <cerrno>
#include <system_error>

#include "plateforme/fichiers.hpp"

namespace vornal {

namespace {

constexpr std::size_t taille_bloc = 64 << 10;
// Blocks waiting per transfer: bounds the memory when the disk is slower
// than the network.
constexpr std::size_t blocs_en_attente = 32;

std::string erreur_errno() {
  return texte_erreur_systeme(std::error_code(errno, std::system_category()));
}

}  // namespace

Ecrivain::Ecrivain(std::FILE* fichier, Sha256 empreinte, bool en_fond, std::span<char> tampon)
    : fichier_(fichier), empreinte_(std::move(empreinte)), en_fond_(en_fond) {
  if (en_fond_) {
    // Unbuffered, since the writer thread already hands stdio whole 64 KiB blocks.
    std::setvbuf(fichier_, nullptr, _IONBF, 0);
    bloc_.reserve(taille_bloc);
    fil_ = std::thread([this] { boucle(); });
  } else if (!tampon.empty()) {
    std::setvbuf(fichier_, tampon.data(), _IOFBF, tampon.size());
  }
}

Ecrivain::~Ecrivain() { (void)terminer(); }

bool Ecrivain::ecrire_bloc(const char* octets, std::size_t taille) {
  if (taille > 0 && std::fwrite(octets, 1, taille, fichier_) != taille) return false;
  // The hash is updated only after the bytes reached the file, so a failed block never enters the
  // digest.
  empreinte_.ajouter(octets, taille);
  return true;
}

Resultat<void> Ecrivain::ecrire(const char* octets, std::size_t taille) {
  if (!en_fond_) {
    if (!ecrire_bloc(octets, taille))
      return Echec(Erreur::Genre::disque, "ecriture : " + erreur_errno());
    return {};
  }
  {
    std::lock_guard verrou(mutex_);
    if (erreur_) return Echec(Erreur::Genre::disque, *erreur_);
  }
  while (taille > 0) {
    // Example: with 60 KiB already in bloc_ and 10 KiB given, 4 KiB fill the block, which is
    // handed off, and the other 6 KiB start the next one.
    const std::size_t n = std::min(taille, taille_bloc - bloc_.size());
    bloc_.insert(bloc_.end(), octets, octets + n);
    octets += n;
    taille -= n;
    if (bloc_.size() == taille_bloc) confier_bloc();
  }
  return {};
}

void Ecrivain::confier_bloc() {
  std::unique_lock verrou(mutex_);
  // Waits until fewer than 32 blocks are queued, about 2 MiB, or until the thread has failed.
  changement_.wait(verrou, [this] { return file_.size() < blocs_en_attente || erreur_; });
  file_.push_back(std::move(bloc_));
  if (libres_.empty()) {
    bloc_ = {};
    bloc_.reserve(taille_bloc);
  } else {
    bloc_ = std::move(libres_.back());
    libres_.pop_back();
    bloc_.clear();
  }
  changement_.notify_all();
}

void Ecrivain::boucle() {
  std::unique_lock verrou(mutex_);
  for (;;) {
    changement_.wait(verrou, [this] { return !file_.empty() || fin_; });
    if (file_.empty()) return;
    std::vector<char> bloc = std::move(file_.front());
    file_.pop_front();
    changement_.notify_all();
    if (erreur_) continue;  // after a failure the rest is dropped
    verrou.unlock();
    const bool ok = ecrire_bloc(bloc.data(), bloc.size());
    const std::string erreur = ok ? std::string() : "ecriture : " + erreur_errno();
    verrou.lock();
    libres_.push_back(std::move(bloc));
    if (!ok) {
      erreur_ = erreur;
      changement_.notify_all();
    }
  }
}

Resultat<FinEcriture> Ecrivain::terminer() {
  if (termine_) return Echec("ecriture : deja terminee");
  termine_ = true;
  std::optional<std::string> erreur;
  if (en_fond_) {
    if (!bloc_.empty()) confier_bloc();
    {
      std::lock_guard verrou(mutex_);
      fin_ = true;
      changement_.notify_all();
    }
    fil_.join();
    erreur = erreur_;
  }
  // The flush comes before the modification time is read, so that time follows the last bytes;
  // after a failed flush the time is 0.
  const bool vide = std::fflush(fichier_) == 0;
  std::string erreur_fermeture = vide ? std::string() : erreur_errno();
  const std::uint64_t modif = vide ? plateforme::modif_flux(fichier_).value_or(0) : 0;
  if (std::fclose(fichier_) != 0 && vide) erreur_fermeture = erreur_errno();
  fichier_ = nullptr;
  // A write error from the thread is reported before any flush or close error.
  if (erreur) return Echec(Erreur::Genre::disque, *erreur);
  if (!erreur_fermeture.empty()) return Echec(Erreur::Genre::disque, erreur_fermeture);
  return FinEcriture{empreinte_.terminer(), modif};
}

}  // namespace vornal
