#include "base/fichiers_texte.hpp"

#include <cerrno>
#include <fstream>

namespace vornal {

namespace fs = std::filesystem;

std::optional<std::string> lire_tout(const fs::path& chemin) {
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

LectureParMorceaux::LectureParMorceaux(const fs::path& chemin)
    : entree_(chemin, std::ios::binary), ouverte_(static_cast<bool>(entree_)) {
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

Resultat<void> ecrire_par_renommage(const fs::path& chemin, std::string_view contenu) {
  return ecrire_par_renommage(chemin, [contenu](const Morceau& ecrire) { ecrire(contenu); });
}

Resultat<void> ecrire_par_renommage(const fs::path& chemin,
                                    const std::function<void(const Morceau&)>& produire) {
  fs::path temporaire = chemin;
  temporaire += ".tmp";
  {
    std::ofstream sortie(temporaire, std::ios::binary | std::ios::trunc);
    if (!sortie) return Echec(texte_erreur_systeme(std::error_code(errno, std::generic_category())));
    produire([&sortie](std::string_view morceau) {
      sortie.write(morceau.data(), static_cast<std::streamsize>(morceau.size()));
    });
    sortie.close();
    if (!sortie) return Echec(texte_erreur_systeme(std::error_code(errno ? errno : EIO, std::generic_category())));
  }
  std::error_code erreur;
  fs::rename(temporaire, chemin, erreur);
  if (erreur) return Echec(texte_erreur_systeme(erreur));
  return {};
}

}  // namespace vornal
