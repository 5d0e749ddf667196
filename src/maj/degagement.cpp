#include "maj/degagement.hpp"

#include <string>
#include <system_error>

#include "maj/chemins_installes.hpp"
#include "plateforme/fichiers.hpp"

namespace vornal {

namespace fs = std::filesystem;

namespace {

using Genre = plateforme::Attributs::Genre;

// Whether the launcher placed what lies at `chemin`: a folder counts as its
// own, a file only when recorded; the saves and logs are the game server's.
bool place_par_le_lanceur(const fs::path& dossier, const std::string& chemin,
                          const plateforme::Attributs& a, const IndexChemins& propres) {
  if (sous_lieu_protege(chemin + "/")) return false;
  return a.genre == Genre::dossier || propres.atteint(dossier, chemin);
}

enum class Contenu { abandonne, garde, du_joueur };

// What the folder at `chemin` holds: only what the launcher placed and the
// new version drops, or something that stays (a kept file, an entry that
// cannot be read), or files of the player's.
Contenu contenu_dossier(const fs::path& dossier, const fs::path& lieu, const std::string& chemin,
                        const IndexChemins& propres, ObjetsGardes& gardes) {
  Contenu contenu = Contenu::abandonne;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(lieu, ec), fin; it != fin; it.increment(ec)) {
    const auto a = plateforme::attributs(it->path());
    if (!a) {
      contenu = Contenu::garde;
      continue;
    }
    const std::string dedans = chemin + "/" + it->path().lexically_relative(lieu).generic_string();
    if (gardes.garde(dedans, *a)) {
      contenu = Contenu::garde;
    } else if (!place_par_le_lanceur(dossier, dedans, *a, propres)) {
      return Contenu::du_joueur;
    }
  }
  // A folder that cannot be read all through is kept.
  return ec ? Contenu::garde : contenu;
}

}  // namespace

IndexChemins chemins_du_lanceur(const EtatLocal& etat) {
  IndexChemins propres;
  for (const std::string_view chemin : etat.chemins) propres.ajouter(chemin);
  for (const auto& [chemin, indexe] : etat.fichiers) propres.ajouter(chemin);
  return propres;
}

bool degager_place(const fs::path& dossier, std::string_view chemin, const IndexChemins& propres,
                   ObjetsGardes& gardes) {
  std::error_code ec;
  // The parent folders, from the top: the first one that is not a folder.
  for (std::size_t fin = chemin.find('/'); fin != std::string_view::npos;
       fin = chemin.find('/', fin + 1)) {
    const std::string parent(chemin.substr(0, fin));
    const auto lieu = chemin_installe(dossier, parent);
    if (!lieu) return false;
    if (fs::is_directory(fs::status(*lieu, ec))) continue;
    // A link to nothing or to a file is as much in the way as a file.
    const auto a = plateforme::attributs(*lieu);
    if (a && place_par_le_lanceur(dossier, parent, *a, propres) && !gardes.garde(parent, *a))
      fs::remove(*lieu, ec);
    return false;
  }
  const auto cible = chemin_installe(dossier, chemin);
  if (!cible) return false;
  const auto a = plateforme::attributs(*cible);
  if (!a || a->genre != Genre::dossier) return false;
  const std::string texte(chemin);
  const Contenu contenu = contenu_dossier(dossier, *cible, texte, propres, gardes);
  if (contenu == Contenu::du_joueur) return true;
  if (contenu == Contenu::abandonne && place_par_le_lanceur(dossier, texte, *a, propres) &&
      !gardes.garde(texte, *a))
    fs::remove_all(*cible, ec);
  return false;
}

}  // namespace vornal
