#pragma once
// Manifest paths that name one entry of the install folder twice.

#include <vector>

#include "base/resultat.hpp"
#include "maj/manifeste.hpp"

namespace vornal {

// "chemin en double : {}" when two paths are one (letters compared without
// case, as a folder that ignores it sees them), "chemin a la fois fichier et
// dossier : {}" when a file's path is also another path's folder. Paths must
// have passed chemin_installe. Sorts the paths once: O(n log n).
Resultat<void> verifier_chemins_distincts(const std::vector<Fichier>& fichiers);

}  // namespace vornal
