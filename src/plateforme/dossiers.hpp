#pragma once
// Per-user folders and the environment, as the platform names them.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/resultat.hpp"

namespace vornal::plateforme {

// The variable's value, or none when it is unset.
std::optional<std::string> variable_env(std::string_view nom);

// $TMPDIR, else /tmp.
std::filesystem::path dossier_temporaire();

// Roaming application data: $XDG_CONFIG_HOME, else $HOME/.config; none when
// neither is set (callers then fall back on the temporary folder).
std::optional<std::filesystem::path> dossier_config_utilisateur();

// Local application data: $XDG_DATA_HOME, else $HOME/.local/share; none when
// neither is set.
std::optional<std::filesystem::path> dossier_donnees_locales();

// The preferred default install folder ($HOME/Vornal); none without HOME.
std::optional<std::filesystem::path> dossier_jeu_prefere();

// The user's desktop folder when it exists; none otherwise.
std::optional<std::filesystem::path> dossier_bureau();

// Where the user's application menu entries go ($XDG_DATA_HOME/applications).
std::optional<std::filesystem::path> dossier_applications();

// The running executable's path, or the system's error text.
Resultat<std::filesystem::path> chemin_executable();

}  // namespace vornal::plateforme
