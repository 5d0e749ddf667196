#pragma once
// What an earlier build left in the way of a file to place: a file where a
// folder is now needed, or a folder where a file is now needed.

#include <filesystem>
#include <string_view>

#include "maj/etat_local.hpp"
#include "maj/index_chemins.hpp"
#include "maj/objets_gardes.hpp"

namespace vornal {

// The paths whose files are the launcher's own: the last complete
// installation's list and every file the record says it placed, a run cut
// short included. Views into `etat`, none of whose entries may go while the
// index lives.
IndexChemins chemins_du_lanceur(const EtatLocal& etat);

// Before placing `chemin` (accepted by chemin_installe) in the install
// folder: removes a file standing where one of its parent folders belongs,
// and a folder standing at `chemin` itself, with the folders in it, when
// the launcher placed it (`propres`, chemins_du_lanceur) or every file in
// it, and the new version keeps none of it (`gardes`). Nothing lying under
// the game server's saves or logs is removed. Anything else (a file of the
// player's) is left as it is, and the placing fails as it would have.
// Returns whether a folder stays at `chemin` because it holds files the
// launcher did not place.
bool degager_place(const std::filesystem::path& dossier, std::string_view chemin,
                   const IndexChemins& propres, ObjetsGardes& gardes);

}  // namespace vornal
