#include <cstdlib>

#include "plateforme/dossiers.hpp"

namespace vornal::plateforme {

namespace fs = std::filesystem;

std::optional<std::string> variable_env(std::string_view nom) {
  const char* valeur = std::getenv(std::string(nom).c_str());
  if (valeur == nullptr) return std::nullopt;
  return std::string(valeur);
}

namespace {

// An XDG base folder: the variable when it holds an absolute path, else the
// given folder under HOME.
std::optional<fs::path> dossier_xdg(std::string_view variable, std::string_view sous_home) {
  if (auto valeur = variable_env(variable); valeur && !valeur->empty() && valeur->front() == '/')
    return fs::path(*valeur);
  if (auto home = variable_env("HOME"); home && !home->empty()) return fs::path(*home) / sous_home;
  return std::nullopt;
}

}  // namespace

fs::path dossier_temporaire() {
  if (auto valeur = variable_env("TMPDIR"); valeur && !valeur->empty()) return fs::path(*valeur);
  return fs::path("/tmp");
}

std::optional<fs::path> dossier_config_utilisateur() {
  return dossier_xdg("XDG_CONFIG_HOME", ".config");
}

std::optional<fs::path> dossier_donnees_locales() {
  return dossier_xdg("XDG_DATA_HOME", ".local/share");
}

std::optional<fs::path> dossier_jeu_prefere() {
  auto home = variable_env("HOME");
  if (!home || home->empty()) return std::nullopt;
  return fs::path(*home) / "Vornal";
}

}  // namespace vornal::plateforme
