#pragma once
// Every test gets a fresh HOME with its own XDG folders and temporary folder,
// removed afterwards, so nothing touches the real user folders.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace vornal::test {

class BacASable : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Sets or (with none) unsets a variable for this test only.
  void definir_env(const std::string& nom, const std::optional<std::string>& valeur);

  std::filesystem::path racine;   // the sandbox itself
  std::filesystem::path home;     // $HOME
  std::filesystem::path config;   // $XDG_CONFIG_HOME
  std::filesystem::path donnees;  // $XDG_DATA_HOME
  std::filesystem::path tmp;      // $TMPDIR

 private:
  std::map<std::string, std::optional<std::string>> anciennes_;
};

std::string lire_fichier(const std::filesystem::path& chemin);
void ecrire_fichier(const std::filesystem::path& chemin, std::string_view contenu);

}  // namespace vornal::test
