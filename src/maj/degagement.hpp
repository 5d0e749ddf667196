#pragma once
// What an earlier build left in the way of a file to place: a file where a
// folder is now needed, or a folder where a file is now needed.

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

namespace vornal {

// Before placing `chemin` (accepted by chemin_installe) in the install
// folder: removes a file standing where one of its parent folders belongs
// when the manifest no longer lists that file, and a folder standing at
// `chemin` itself when nothing in it is listed by the manifest (`listes`) or
// lies under the game server's saves or logs. Anything else is left as it is,
// and the placing fails as it would have.
void degager_place(const std::filesystem::path& dossier, std::string_view chemin,
                   const std::unordered_set<std::string_view>& listes);

}  // namespace vornal
