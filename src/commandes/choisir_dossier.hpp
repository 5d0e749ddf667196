#pragma once
// The "Parcourir…" command: the native folder picker, proposing a folder that
// always ends in the product folder.

#include <optional>
#include <string>
#include <string_view>

#include "commandes/commandes.hpp"

namespace vornal {

inline constexpr const char* titre_choix_dossier = "Dossier d'installation de Vornal";

// The folder proposed for a picked location (a path, or a file:// address):
// unchanged when its last component is "Vornal" in any ASCII letter case,
// otherwise joined with "Vornal"; none when the address is not a local path.
std::optional<std::string> dossier_propose(std::string_view emplacement);

// Task body: answers a JSON string, or null when the player cancelled.
ReponsePage commande_choisir_dossier(Appel& appel);

}  // namespace vornal
