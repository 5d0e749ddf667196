/*
 * Tests for journaliser and valeur_journal in a sandbox whose config folder holds
 * Vornal/journal.txt and journal_ancien.txt. Each line written is a bracketed run of digits, a
 * space, the message and a newline. The tests check that the first call creates the folder and
 * file, that a file over 2,000,000 bytes is renamed to the old name before the next line, and that
 * failing to rotate or open is swallowed. They also check that control characters are escaped so a
 * message stays on one line, that values are cut with an ellipsis, and that threads never
 * interleave lines.
 */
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
  // The stamp is only checked as ten or more digits in brackets.
  journaliser("lanceur 0.1.5 demarre");
  EXPECT_TRUE(std::regex_match(lire_fichier(courant()),
                               std::regex(R"(\[[0-9]{10,}\] lanceur 0\.1\.5 demarre\n)")))
      << lire_fichier(courant());
}

TEST_F(Journal, tourne_au_dessus_de_deux_millions_d_octets) {
  ecrire_fichier(courant(), std::string(2'000'000, 'a'));
  journaliser("encore");
  EXPECT_FALSE(fs::exists(ancien())) << "2,000,000 bytes exactly stays";
  EXPECT_GT(fs::file_size(courant()), 2'000'000u);

  ecrire_fichier(ancien(), "plus vieux");
  journaliser("neuve");
  // The old file is the whole previous current file: 2,000,000 bytes plus the 20-byte "encore"
  // line, with the stamp counted as ten digits. The earlier journal_ancien.txt is replaced, and
  // "neuve" starts a fresh file.
  EXPECT_EQ(fs::file_size(ancien()), 2'000'000u + std::string("[0000000000] encore\n").size());
  EXPECT_TRUE(std::regex_match(lire_fichier(courant()), std::regex(R"(\[[0-9]+\] neuve\n)")));
}

TEST_F(Journal, un_ancien_journal_irremplacable_n_empeche_pas_la_ligne) {
  ecrire_fichier(courant(), std::string(2'000'001, 'a'));
  // A non-empty folder at the old name makes the rename fail. The line is still appended:
  // 2,000,001 plus the 25-byte line.
  fs::create_directories(ancien() / "occupe");
  journaliser("malgre tout");
  EXPECT_EQ(fs::file_size(courant()),
            2'000'001u + std::string("[0000000000] malgre tout\n").size());
}

TEST_F(Journal, un_dossier_impossible_ne_gene_pas_l_appelant) {
  ecrire_fichier(racine / "fichier", "x");
  // With the config folder below a file, nothing can be created, and the call must return quietly,
  // leaving that file unchanged.
  definir_env("XDG_CONFIG_HOME", (racine / "fichier").string());
  journaliser("perdue");
  EXPECT_EQ(lire_fichier(racine / "fichier"), "x");
  // The line is lost, not kept for later, and the next one is written.
  definir_env("XDG_CONFIG_HOME", config.string());
  journaliser("suivante");
  EXPECT_TRUE(std::regex_match(lire_fichier(courant()), std::regex(R"(\[[0-9]+\] suivante\n)")))
      << lire_fichier(courant());
}

// Whatever a value holds, each line of the file is one whole line.
TEST_F(Journal, un_message_ne_fait_qu_une_ligne) {
  using namespace std::string_literals;
  journaliser("ligne 1\nligne 2 é");
  journaliser("nul \0 tab\t fin\r\n[1797480760] compte : deconnecte\x7f\x1b"s);
  EXPECT_TRUE(std::regex_match(
      lire_fichier(courant()),
      std::regex(
          R"(\[[0-9]+\] ligne 1\\nligne 2 é\n)"
          R"(\[[0-9]+\] nul \\u0000 tab\\t fin\\r\\n\[1797480760\] compte : deconnecte\\u007f\\u001b\n)")))
      << lire_fichier(courant());
}

TEST_F(Journal, une_valeur_du_dehors_est_echappee_et_coupee) {
  // The cap is 1024 bytes of escaped text. 1021 p plus two newlines escape to 1025 bytes, so the
  // cut falls inside the second "\n". With 1023 p plus é (two bytes), é would not fit whole and is
  // dropped.
  const struct {
    std::string valeur, attendu;
  } cas[] = {
      {"Alix", "Alix"},
      {"Al\nix\r\n[1797480760] compte : deconnecte",
       "Al\\nix\\r\\n[1797480760] compte : deconnecte"},
      {std::string("a\0b\x01\x1f\x7f", 6), "a\\u0000b\\u0001\\u001f\\u007f"},
      {std::string(1024, 'p'), std::string(1024, 'p')},
      {std::string(1025, 'p'), std::string(1024, 'p') + "…"},
      {std::string(300'000, 'p'), std::string(1024, 'p') + "…"},
      // Cut before a character that would not fit whole.
      {std::string(1023, 'p') + "é", std::string(1023, 'p') + "…"},
      {std::string(1021, 'p') + "\n\n", std::string(1021, 'p') + "\\n\\" + "…"},
  };
  for (const auto& [valeur, attendu] : cas)
    EXPECT_EQ(valeur_journal(valeur), attendu) << valeur.size();

  // A value that has not gone through valeur_journal still ends at the line's bound.
  journaliser("installation : " + std::string(900'000, 'x'));
  const std::string texte = lire_fichier(courant());
  // 5000 is a loose ceiling. Only the cut and its ellipsis are asserted, not the exact length.
  EXPECT_LT(texte.size(), 5000u);
  EXPECT_TRUE(texte.ends_with("x…\n")) << texte.size();
}

TEST_F(Journal, des_fils_simultanes_ne_melangent_pas_leurs_lignes) {
  std::vector<std::thread> fils;
  for (int f = 0; f < 8; ++f) {
    fils.emplace_back([f] {
      for (int i = 0; i < 100; ++i)
        journaliser("fil " + std::to_string(f) + " " + std::string(200, 'x'));
    });
  }
  for (auto& fil : fils) fil.join();
  std::istringstream lignes(lire_fichier(courant()));
  // Eight threads write 100 lines each. Every line read back must match whole, and the count must
  // be 800, so no line was lost or spliced into another.
  const std::regex forme(R"(\[[0-9]+\] fil [0-7] x{200})");
  int nombre = 0;
  for (std::string ligne; std::getline(lignes, ligne); ++nombre)
    ASSERT_TRUE(std::regex_match(ligne, forme)) << ligne;
  EXPECT_EQ(nombre, 800);
}

}  // namespace
}  // namespace vornal
