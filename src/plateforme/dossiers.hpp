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

// The user's home: $HOME when it names a full path, else the user
// database's entry for this user; none when neither does. Never the shared
// temporary folder.
std::optional<std::filesystem::path> dossier_personnel();

// Roaming application data: $XDG_CONFIG_HOME, else <home>/.config; none
// without either.
std::optional<std::filesystem::path> dossier_config_utilisateur();

// Local application data: $XDG_DATA_HOME, else <home>/.local/share; none
// without either.
std::optional<std::filesystem::path> dossier_donnees_locales();

// The preferred default install folder (<home>/Vornal); none without a home.
std::optional<std::filesystem::path> dossier_jeu_prefere();

// The user's desktop folder when it exists; none otherwise.
std::optional<std::filesystem::path> dossier_bureau();

// Where the user's application menu entries go ($XDG_DATA_HOME/applications).
std::optional<std::filesystem::path> dossier_applications();

// The running executable's path, or the system's error text.
Resultat<std::filesystem::path> chemin_executable();

}  // namespace vornal::plateforme
