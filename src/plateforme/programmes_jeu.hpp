#pragma once
// Where the game's two programs lie in the install folder.

#include <filesystem>

namespace vornal::plateforme {

// The interpreter that runs the local game server (here python/bin/python3).
std::filesystem::path chemin_interpreteur(const std::filesystem::path& dossier);

// The game client (here jeu/client).
std::filesystem::path chemin_client_jeu(const std::filesystem::path& dossier);

}  // namespace vornal::plateforme
