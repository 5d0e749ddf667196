#pragma once
// The copy of the launcher in the install folder and the shortcuts to it.

#include <filesystem>

#include "base/resultat.hpp"

namespace vornal {

// The shortcuts one run wrote: the player is told where to find the game.
struct RaccourcisEcrits {
  bool bureau = false;  // on the desktop
  bool menu = false;    // in the applications menu
};

// Copies the running launcher into the folder (through a temporary file and
// a rename, so an interrupted copy leaves the old one whole) unless it runs
// from there, then writes the shortcuts to the copy; `ecrits`, when given,
// tells which were written, failed or not.
Resultat<void> installer_lanceur(const std::filesystem::path& dossier,
                                 RaccourcisEcrits* ecrits = nullptr);

// Whether the folder's copy is the running launcher or holds its very bytes:
// a copy cut short, emptied or changed is not.
bool copie_a_jour(const std::filesystem::path& dossier);

}  // namespace vornal
