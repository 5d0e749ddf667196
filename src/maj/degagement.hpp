#pragma once
// What an earlier build left in the way of a file to place: a file where a
// folder is now needed, or a folder where a file is now needed.

#include <filesystem>
#include <string_view>

#include "maj/index_chemins.hpp"
#include "maj/objets_gardes.hpp"

namespace vornal {

// Before placing `chemin` (accepted by chemin_installe) in the install
// folder: removes a file standing where one of its parent folders belongs,
// and a folder standing at `chemin` itself, with the folders in it, when
// the previous installation listed it (`anciens`, its record's paths) or
// every file in it, and the new version keeps none of it (`gardes`).
// Nothing lying under the game server's saves or logs is removed. Anything
// else (a file of the player's) is left as it is, and the placing fails as
// it would have.
void degager_place(const std::filesystem::path& dossier, std::string_view chemin,
                   const IndexChemins& anciens, ObjetsGardes& gardes);

}  // namespace vornal
