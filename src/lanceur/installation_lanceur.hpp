#pragma once
// The copy of the launcher in the install folder and the shortcuts to it.

#include <filesystem>

#include "base/resultat.hpp"

namespace vornal {

// Copies the running launcher into the folder (through a temporary file and
// a rename, so an interrupted copy leaves the old one whole) unless it runs
// from there, then writes the shortcuts to the copy.
Resultat<void> installer_lanceur(const std::filesystem::path& dossier);

// Whether the folder's copy is the running launcher or holds its very bytes:
// a copy cut short, emptied or changed is not.
bool copie_a_jour(const std::filesystem::path& dossier);

}  // namespace vornal
