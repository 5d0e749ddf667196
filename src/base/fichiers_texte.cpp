#include "base/fichiers_texte.hpp"

#include <fstream>

namespace vornal {

namespace fs = std::filesystem;

namespace {

// Asked before the open: opening a pipe waits for a writer, and a device
// such as /dev/zero reads without end.
bool fichier_ordinaire(const fs::path& chemin) {
  std::error_code erreur;
  return fs::is_regular_file(chemin, erreur);
}

}  // namespace

std::optional<std::string> lire_tout(const fs::path& chemin) {
  if (!fichier_ordinaire(chemin)) return std::nullopt;
  std::ifstream entree(chemin, std::ios::binary);
  if (!entree) return std::nullopt;
  // istream::read turns a failing read (a folder, say) into badbit; the
  // stream-buffer iterator would let libstdc++'s exception out instead.
  std::string contenu;
  // Room for the whole file at once: growing by doubling would hold up to
  // twice a large record while the last copy is made.
  std::error_code erreur;
  if (const auto taille = fs::file_size(chemin, erreur); !erreur) contenu.reserve(taille);
  char tampon[64 * 1024];
  while (entree.read(tampon, sizeof tampon) || entree.gcount() > 0) {
    contenu.append(tampon, static_cast<std::size_t>(entree.gcount()));
  }
  if (entree.bad()) return std::nullopt;
  return contenu;
}

LectureParMorceaux::LectureParMorceaux(const fs::path& chemin) {
  if (!fichier_ordinaire(chemin)) return;
  entree_.open(chemin, std::ios::binary);
  ouverte_ = static_cast<bool>(entree_);
  if (ouverte_) tampon_ = std::make_unique_for_overwrite<char[]>(taille_tampon);
}

std::string_view LectureParMorceaux::suivant() {
  if (!ouverte_ || echouee_ || !entree_) return {};
  // As in lire_tout: read, not the stream-buffer iterator, so that a failing
  // read (a folder, say) is badbit and no exception.
  entree_.read(tampon_.get(), static_cast<std::streamsize>(taille_tampon));
  if (entree_.bad()) {
    echouee_ = true;
    return {};
  }
  return {tampon_.get(), static_cast<std::size_t>(entree_.gcount())};
}

}  // namespace vornal
