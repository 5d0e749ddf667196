#pragma once
// Shortcuts to the launcher copy, in the platform's own format.

#include <filesystem>
#include <string_view>

#include "base/resultat.hpp"

namespace vornal::plateforme {

// File names of the launcher copy in the install folder and of a shortcut.
inline constexpr const char* nom_copie_lanceur = "vornal";
inline constexpr const char* nom_raccourci = "vornal.desktop";

// Writes (replacing) a shortcut at `fichier` that starts `cible` without
// arguments in `dossier_travail`, described by `nom`. Fails with a text that
// includes the system's error text.
Resultat<void> ecrire_raccourci(const std::filesystem::path& fichier,
                                const std::filesystem::path& cible,
                                std::string_view dossier_travail, std::string_view nom);

}  // namespace vornal::plateforme
