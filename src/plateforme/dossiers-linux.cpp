#include <cstdlib>
#include <fstream>

#include "plateforme/dossiers.hpp"
#include "plateforme/utilisateur.hpp"

namespace vornal::plateforme {

namespace fs = std::filesystem;

std::optional<std::string> variable_env(std::string_view nom) {
  const char* valeur = std::getenv(std::string(nom).c_str());
  if (valeur == nullptr) return std::nullopt;
  return std::string(valeur);
}

namespace {

bool complet(const std::optional<std::string>& texte) {
  return texte && !texte->empty() && texte->front() == '/';
}

// An XDG base folder: the variable when it holds an absolute path, else the
// given folder under the home.
std::optional<fs::path> dossier_xdg(std::string_view variable, std::string_view sous_home) {
  if (auto valeur = variable_env(variable); complet(valeur)) return fs::path(*valeur);
  if (auto home = dossier_personnel()) return *home / sous_home;
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> dossier_personnel() {
  // A session started without HOME (a service, a cron job, su -) still has
  // its own home: falling back on /tmp would share the launcher's files
  // with every user of the machine.
  if (auto home = variable_env("HOME"); complet(home)) return fs::path(*home);
  if (auto compte = compte_systeme(); compte && complet(compte->home))
    return fs::path(compte->home);
  return std::nullopt;
}

std::optional<fs::path> dossier_config_utilisateur() {
  return dossier_xdg("XDG_CONFIG_HOME", ".config");
}

std::optional<fs::path> dossier_donnees_locales() {
  return dossier_xdg("XDG_DATA_HOME", ".local/share");
}

std::optional<fs::path> dossier_jeu_prefere() {
  auto home = dossier_personnel();
  if (!home) return std::nullopt;
  return *home / "Vornal";
}

std::optional<fs::path> dossier_bureau() {
  const auto personnel = dossier_personnel();
  if (!personnel) return std::nullopt;
  const std::string home = personnel->native();
  fs::path bureau = *personnel / "Desktop";
  // user-dirs.dirs names it as XDG_DESKTOP_DIR="$HOME/…" or an absolute path.
  if (const auto config = dossier_config_utilisateur()) {
    std::ifstream dirs(*config / "user-dirs.dirs");
    for (std::string ligne; std::getline(dirs, ligne);) {
      constexpr std::string_view cle = "XDG_DESKTOP_DIR=\"";
      if (!ligne.starts_with(cle) || !ligne.ends_with('"')) continue;
      std::string valeur = ligne.substr(cle.size(), ligne.size() - cle.size() - 1);
      if (valeur.starts_with("$HOME")) {
        bureau = home + valeur.substr(5);
      } else if (valeur.starts_with('/')) {
        bureau = valeur;
      }
    }
  }
  std::error_code erreur;
  if (!fs::is_directory(bureau, erreur)) return std::nullopt;
  return bureau;
}

std::optional<fs::path> dossier_applications() {
  auto locales = dossier_donnees_locales();
  if (!locales) return std::nullopt;
  return *locales / "applications";
}

Resultat<fs::path> chemin_executable() {
  std::error_code erreur;
  fs::path chemin = fs::read_symlink("/proc/self/exe", erreur);
  if (erreur) return Echec(texte_erreur_systeme(erreur));
  return chemin;
}

}  // namespace vornal::plateforme
