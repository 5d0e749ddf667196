#include "lanceur/journal.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>

#include "outils/bac_a_sable.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;
using test::ecrire_fichier;
using test::lire_fichier;

class Journal : public test::BacASable {
 protected:
  fs::path courant() { return config / "Vornal" / "journal.txt"; }
  fs::path ancien() { return config / "Vornal" / "journal_ancien.txt"; }
};

TEST_F(Journal, la_premiere_ligne_cree_le_dossier_et_le_fichier) {
  journaliser("lanceur 0.1.5 demarre");
  EXPECT_TRUE(std::regex_match(lire_fichier(courant()), std::regex(R"(\[[0-9]{10,}\] lanceur 0\.1\.5 demarre\n)")))
      << lire_fichier(courant());
}

TEST_F(Journal, tourne_au_dessus_de_deux_millions_d_octets) {
  ecrire_fichier(courant(), std::string(2'000'000, 'a'));
  journaliser("encore");
  EXPECT_FALSE(fs::exists(ancien())) << "2,000,000 bytes exactly stays";
  EXPECT_GT(fs::file_size(courant()), 2'000'000u);

  ecrire_fichier(ancien(), "plus vieux");
  journaliser("neuve");
  EXPECT_EQ(fs::file_size(ancien()), 2'000'000u + std::string("[0000000000] encore\n").size());
  EXPECT_TRUE(std::regex_match(lire_fichier(courant()), std::regex(R"(\[[0-9]+\] neuve\n)")));
}

TEST_F(Journal, un_ancien_journal_irremplacable_n_empeche_pas_la_ligne) {
  ecrire_fichier(courant(), std::string(2'000'001, 'a'));
  fs::create_directories(ancien() / "occupe");
  journaliser("malgre tout");
  EXPECT_EQ(fs::file_size(courant()), 2'000'001u + std::string("[0000000000] malgre tout\n").size());
}

TEST_F(Journal, un_dossier_impossible_ne_gene_pas_l_appelant) {
  ecrire_fichier(racine / "fichier", "x");
  definir_env("XDG_CONFIG_HOME", (racine / "fichier").string());
  journaliser("perdue");
  EXPECT_EQ(lire_fichier(racine / "fichier"), "x");
  // The line is lost, not kept for later, and the next one is written.
  definir_env("XDG_CONFIG_HOME", config.string());
  journaliser("suivante");
  EXPECT_TRUE(std::regex_match(lire_fichier(courant()), std::regex(R"(\[[0-9]+\] suivante\n)")))
      << lire_fichier(courant());
}

TEST_F(Journal, ecrit_le_message_tel_quel) {
  journaliser("ligne 1\nligne 2 é");
  EXPECT_TRUE(std::regex_match(lire_fichier(courant()), std::regex("\\[[0-9]+\\] ligne 1\nligne 2 é\n")));
}

TEST_F(Journal, des_fils_simultanes_ne_melangent_pas_leurs_lignes) {
  std::vector<std::thread> fils;
  for (int f = 0; f < 8; ++f) {
    fils.emplace_back([f] {
      for (int i = 0; i < 100; ++i) journaliser("fil " + std::to_string(f) + " " + std::string(200, 'x'));
    });
  }
  for (auto& fil : fils) fil.join();
  std::istringstream lignes(lire_fichier(courant()));
  const std::regex forme(R"(\[[0-9]+\] fil [0-7] x{200})");
  int nombre = 0;
  for (std::string ligne; std::getline(lignes, ligne); ++nombre) ASSERT_TRUE(std::regex_match(ligne, forme)) << ligne;
  EXPECT_EQ(nombre, 800);
}

}  // namespace
}  // namespace vornal
