#include "maj/degagement.hpp"

#include <string>
#include <system_error>

#include "maj/chemins_installes.hpp"
#include "plateforme/fichiers.hpp"

namespace vornal {

namespace fs = std::filesystem;

namespace {

using Genre = plateforme::Attributs::Genre;

// Whether an object found at `chemin` is the previous version's to remove:
// listed by it unless a folder, never kept by the new version.
bool a_retirer(const fs::path& dossier, const std::string& chemin, const plateforme::Attributs& a,
               const IndexChemins& anciens, ObjetsGardes& gardes) {
  if (sous_lieu_protege(chemin + "/")) return false;
  if (a.genre != Genre::dossier && !anciens.atteint(dossier, chemin)) return false;
  return !gardes.garde(chemin, a);
}

// Whether the folder at `chemin` holds only what the previous version
// listed (and folders); a folder that cannot be read all through is kept.
bool dossier_abandonne(const fs::path& dossier, const fs::path& lieu, const std::string& chemin,
                       const IndexChemins& anciens, ObjetsGardes& gardes) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(lieu, ec), fin; it != fin; it.increment(ec)) {
    if (ec) return false;
    const auto a = plateforme::attributs(it->path());
    const std::string dedans = chemin + "/" + it->path().lexically_relative(lieu).generic_string();
    if (!a || !a_retirer(dossier, dedans, *a, anciens, gardes)) return false;
  }
  return !ec;
}

}  // namespace

void degager_place(const fs::path& dossier, std::string_view chemin, const IndexChemins& anciens,
                   ObjetsGardes& gardes) {
  std::error_code ec;
  // The parent folders, from the top: the first one that is not a folder.
  for (std::size_t fin = chemin.find('/'); fin != std::string_view::npos;
       fin = chemin.find('/', fin + 1)) {
    const std::string parent(chemin.substr(0, fin));
    const auto lieu = chemin_installe(dossier, parent);
    if (!lieu) return;
    if (fs::is_directory(fs::status(*lieu, ec))) continue;
    // A link to nothing or to a file is as much in the way as a file.
    const auto a = plateforme::attributs(*lieu);
    if (a && a_retirer(dossier, parent, *a, anciens, gardes)) fs::remove(*lieu, ec);
    return;
  }
  const auto cible = chemin_installe(dossier, chemin);
  if (!cible) return;
  const auto a = plateforme::attributs(*cible);
  if (!a || a->genre != Genre::dossier) return;
  const std::string texte(chemin);
  if (a_retirer(dossier, texte, *a, anciens, gardes) &&
      dossier_abandonne(dossier, *cible, texte, anciens, gardes))
    fs::remove_all(*cible, ec);
}

}  // namespace vornal
