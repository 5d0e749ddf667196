#pragma once
// The launcher's data folder: its settings, log and cached account, this
// user's alone.

#include <filesystem>
#include <optional>

#include "base/resultat.hpp"

namespace vornal {

// <user configuration folder>/Vornal, computed afresh at every call; creates
// nothing. Empty when no home folder is known.
std::filesystem::path dossier_donnees();

// The data folder, ready for the launcher to write its files: created for
// this user alone when missing, refused when another user owns it or could
// change it. The reason, naming the part at fault, otherwise.
Resultat<std::filesystem::path> preparer_dossier_donnees();

// The data folder when what it holds may be read as the player's own: none
// when another user could have put it there (nothing is created).
std::optional<std::filesystem::path> dossier_donnees_fiable();

}  // namespace vornal
