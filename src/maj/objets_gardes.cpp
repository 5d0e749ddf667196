/*
 * Decides whether an object met while clearing the install folder belongs to the new version. On
 * the first call, garde runs relever once, which walks the manifest's file paths, indexes each
 * path and each parent folder, and records the device and inode of those found on disk with the
 * matching kind. Each call then matches by identity first, and otherwise by the path index of the
 * object's kind.
 */
#include "maj/objets_gardes.hpp"

#include "maj/chemins_installes.hpp"

namespace vornal {

using Genre = plateforme::Attributs::Genre;

void ObjetsGardes::relever() {
  Releve& r = releve_.emplace();
  const auto noter = [&](std::string_view chemin, bool dossier) {
    const auto lieu = chemin_installe(dossier_, chemin);
    if (!lieu) return;
    // Only an object of the kind kept: a file where a folder is kept is
    // what stands in the way.
    const auto a = plateforme::attributs(*lieu);
    if (a && (a->genre == Genre::dossier) == dossier) r.identites.insert({a->appareil, a->noeud});
  };
  for (const std::string_view chemin : fichiers_()) {
    r.fichiers.ajouter(chemin);
    noter(chemin, false);
    // A parent shared by many files is indexed and looked up on disk only once: "a/b/c" yields "a"
    // and then "a/b".
    for (std::size_t fin = chemin.find('/'); fin != std::string_view::npos;
         fin = chemin.find('/', fin + 1)) {
      const std::string_view parent = chemin.substr(0, fin);
      if (r.dossiers.contient(parent)) continue;
      r.dossiers.ajouter(parent);
      noter(parent, true);
    }
  }
}

bool ObjetsGardes::garde(std::string_view chemin, const plateforme::Attributs& a) {
  if (!releve_) relever();
  if (releve_->identites.contains({a.appareil, a.noeud})) return true;
  const IndexChemins& index = a.genre == Genre::dossier ? releve_->dossiers : releve_->fichiers;
  return index.atteint(dossier_, chemin);
}

}  // namespace vornal
