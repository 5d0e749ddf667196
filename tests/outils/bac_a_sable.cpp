/*
 * Gives each test a private temporary tree holding HOME, the XDG config and data folders and
 * TMPDIR, points the environment at it, and undoes both afterwards. definir_env records a
 * variable's value before its first change, so TearDown restores exactly what was there, including
 * absence. Two helpers read and write whole files in binary.
 */
#include "outils/bac_a_sable.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vornal::test {

namespace fs = std::filesystem;

void BacASable::SetUp() {
  std::string modele = (fs::temp_directory_path() / "vornal-test-XXXXXX").string();
  // mkdtemp replaces the six X in place, hence the writable buffer; a null return ends SetUp with
  // a fatal failure.
  ASSERT_NE(::mkdtemp(modele.data()), nullptr);
  racine = modele;
  home = racine / "home";
  config = home / ".config";
  donnees = home / ".local/share";
  tmp = racine / "tmp";
  for (const auto& d : {home, config, donnees, tmp}) fs::create_directories(d);
  definir_env("HOME", home.string());
  definir_env("XDG_CONFIG_HOME", config.string());
  definir_env("XDG_DATA_HOME", donnees.string());
  definir_env("TMPDIR", tmp.string());
  // Unset so that values from the calling shell cannot reach the code under test.
  for (const char* nom : {"VORNAL_ADRESSE", "VORNAL_API", "XDG_DESKTOP_DIR"})
    definir_env(nom, std::nullopt);
}

void BacASable::TearDown() {
  for (const auto& [nom, valeur] : anciennes_) {
    if (valeur) {
      ::setenv(nom.c_str(), valeur->c_str(), 1);
    } else {
      ::unsetenv(nom.c_str());
    }
  }
  anciennes_.clear();
  std::error_code ignore;
  // Tests may leave read-only folders behind; open them up before removal.
  for (auto it = fs::recursive_directory_iterator(racine, ignore);
       it != fs::recursive_directory_iterator(); it.increment(ignore)) {
    // Adding owner_all lets remove_all enter and empty folders left without write or search
    // rights; errors are ignored so cleanup carries on.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignore);
  }
  fs::remove_all(racine, ignore);
}

void BacASable::definir_env(const std::string& nom, const std::optional<std::string>& valeur) {
  // Only the first change is recorded, so a variable set twice in one test still returns to its
  // value from before the test.
  if (!anciennes_.contains(nom)) {
    const char* ancienne = std::getenv(nom.c_str());
    anciennes_[nom] = ancienne ? std::optional<std::string>(ancienne) : std::nullopt;
  }
  if (valeur) {
    ::setenv(nom.c_str(), valeur->c_str(), 1);
  } else {
    ::unsetenv(nom.c_str());
  }
}

std::string lire_fichier(const fs::path& chemin) {
  std::ifstream entree(chemin, std::ios::binary);
  std::ostringstream contenu;
  // A file that cannot be opened yields an empty string rather than an error.
  contenu << entree.rdbuf();
  return contenu.str();
}

void ecrire_fichier(const fs::path& chemin, std::string_view contenu) {
  // Parent folders are created first, so a path deep inside the sandbox can be written in one
  // call.
  fs::create_directories(chemin.parent_path());
  std::ofstream sortie(chemin, std::ios::binary | std::ios::trunc);
  sortie.write(contenu.data(), static_cast<std::streamsize>(contenu.size()));
}

}  // namespace vornal::test
