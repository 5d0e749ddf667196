#include "outils/gestionnaire.hpp"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

namespace vornal::test {

namespace fs = std::filesystem;

namespace {

// A word for sh, inside single quotes.
std::string mot_shell(const std::string& texte) {
  std::string mot = "'";
  for (char c : texte) {
    if (c == '\'') {
      mot += "'\\''";
    } else {
      mot += c;
    }
  }
  return mot + "'";
}

// The program of an Exec key: double-quoted by the desktop-entry rules, then
// each backslash doubled once more for the key-file string.
std::string programme_exec(const fs::path& programme) {
  std::string quote = "\"";
  for (char c : programme.string()) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quote += '\\';
    quote += c;
  }
  quote += '"';
  std::string exec;
  for (char c : quote) {
    if (c == '\\') exec += '\\';
    if (c == '%') exec += '%';
    exec += c;
  }
  return exec;
}

std::string entree_bureau(const std::string& nom, const std::string& exec,
                          const std::string& type) {
  return "[Desktop Entry]\nType=Application\nName=" + nom + "\nExec=" + exec +
         "\nMimeType=" + type + ";\nNoDisplay=true\n";
}

}  // namespace

void BacAGestionnaire::SetUp() {
  BacASable::SetUp();
  if (HasFatalFailure()) return;
  const fs::path donnees_systeme = racine / "systeme/donnees";
  const fs::path config_systeme = racine / "systeme/config";
  fs::create_directories(donnees_systeme);
  fs::create_directories(config_systeme);
  definir_env("XDG_DATA_DIRS", donnees_systeme.string());
  definir_env("XDG_CONFIG_DIRS", config_systeme.string());
  // Neither a desktop's own defaults nor the portal may step in.
  definir_env("XDG_CURRENT_DESKTOP", std::nullopt);
  definir_env("GTK_USE_PORTAL", std::nullopt);
  dossier_appels_ = racine / "appels";
  fs::create_directories(dossier_appels_);
  if (fs::path(g_get_user_data_dir()) != donnees || fs::path(g_get_user_config_dir()) != config) {
    GTEST_SKIP() << "GLib a déjà lu d'autres dossiers XDG dans ce processus : "
                    "lancer ce test seul (ctest le fait)";
  }
}

void BacAGestionnaire::installer_gestionnaire() {
  const fs::path script = racine / "gestionnaire/enregistrer";
  // One file per start, renamed into place once complete, so a reader never
  // sees half a record.
  const std::string fichier = mot_shell(dossier_appels_.string()) + "/$(date +%s%N).$$";
  ecrire_fichier(script, "#!/bin/sh\nf=" + fichier +
                             "\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$f.tmp\""
                             " && mv \"$f.tmp\" \"$f\"\n");
  fs::permissions(script, fs::perms::owner_all);
  ecrire_gestionnaires(script);
}

void BacAGestionnaire::ecrire_gestionnaires(const fs::path& programme) {
  const std::string exec = programme_exec(programme);
  // %f hands a folder over as its local path, %u an address as given.
  ecrire_fichier(donnees / "applications/vornal-test-dossier.desktop",
                 entree_bureau("Dossiers", exec + " %f", "inode/directory"));
  ecrire_fichier(donnees / "applications/vornal-test-lien.desktop",
                 entree_bureau("Liens", exec + " %u", "x-scheme-handler/https"));
  ecrire_fichier(config / "mimeapps.list",
                 "[Default Applications]\n"
                 "inode/directory=vornal-test-dossier.desktop\n"
                 "x-scheme-handler/https=vornal-test-lien.desktop\n");
}

std::vector<Appel> BacAGestionnaire::appels() const {
  std::vector<fs::path> fichiers;
  std::error_code ignore;
  for (const auto& entree : fs::directory_iterator(dossier_appels_, ignore))
    if (entree.path().extension() != ".tmp") fichiers.push_back(entree.path());
  // Names begin with the start time in nanoseconds, all of the same width.
  std::sort(fichiers.begin(), fichiers.end());
  std::vector<Appel> resultat;
  for (const auto& fichier : fichiers) {
    std::istringstream lignes(lire_fichier(fichier));
    Appel appel;
    for (std::string ligne; std::getline(lignes, ligne);) appel.push_back(ligne);
    resultat.push_back(std::move(appel));
  }
  return resultat;
}

std::vector<Appel> BacAGestionnaire::attendre_appels(std::size_t nombre) const {
  using namespace std::chrono_literals;
  const auto limite = std::chrono::steady_clock::now() + 10s;
  auto vus = appels();
  while (vus.size() < nombre && std::chrono::steady_clock::now() < limite) {
    std::this_thread::sleep_for(20ms);
    vus = appels();
  }
  return vus;
}

}  // namespace vornal::test
