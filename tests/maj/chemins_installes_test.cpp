/*
 * Tests chemin_installe and verifier_empreinte. chemin_installe joins an install folder with a
 * manifest path or refuses the path. verifier_empreinte checks a manifest digest. Each refusal is
 * a fixed prefix followed by the offending text, so the tables hold only the accepted results.
 */
#include "maj/chemins_installes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace vornal {
namespace {

struct CasChemin {
  std::string chemin;
  // An empty optional here means the path must be refused.
  std::optional<std::string> attendu;  // the joined path, or none when refused
};

TEST(CheminInstalle, applique_les_regles_dans_l_ordre) {
  // Accepted paths start with exactly jeu, python or serveur as a whole component. Components may
  // hold dots, spaces and punctuation. They may not be empty, "." or "..", or use a backslash, a
  // colon or a leading slash. Anything under serveur/saves or serveur/logs is refused in any
  // letter case, yet saves itself and savesx are accepted.
  const CasChemin cas[] = {
      {"jeu/bin/client", "/A/jeu/bin/client"},
      {"jeu", "/A/jeu"},
      {"python/lib/os.py", "/A/python/lib/os.py"},
      {"serveur/main.py", "/A/serveur/main.py"},
      {"serveur/saves", "/A/serveur/saves"},
      {"serveur/logs", "/A/serveur/logs"},
      {"serveur/savesx/y", "/A/serveur/savesx/y"},
      {"jeu/.x", "/A/jeu/.x"},
      {"jeu/x..y", "/A/jeu/x..y"},
      {"jeu/a b/c-d!", "/A/jeu/a b/c-d!"},
      {"", std::nullopt},
      {"serveur/saves/x", std::nullopt},
      {"serveur/logs/x", std::nullopt},
      {"serveur/Saves/x", std::nullopt},
      {"serveur/LOGS/x", std::nullopt},
      {"jeu//x", std::nullopt},
      {"jeu/x/", std::nullopt},
      {"jeu/./x", std::nullopt},
      {"jeu/../x", std::nullopt},
      {"jeu/..", std::nullopt},
      {"/jeu/x", std::nullopt},
      {"jeu\\x", std::nullopt},
      {"C:/x", std::nullopt},
      {"jeu/c:x", std::nullopt},
      {"Jeu/x", std::nullopt},
      {"outils/x", std::nullopt},
      {"python2/x", std::nullopt},
      {"jeux", std::nullopt},
      {"Serveur/saves/x", std::nullopt},
  };
  for (const auto& [chemin, attendu] : cas) {
    SCOPED_TRACE(chemin);
    const auto joint = chemin_installe("/A", chemin);
    if (attendu) {
      ASSERT_TRUE(joint.has_value()) << joint.error().texte;
      EXPECT_EQ(joint->string(), *attendu);
    } else {
      ASSERT_FALSE(joint.has_value());
      // Every refusal quotes the path after the same prefix.
      EXPECT_EQ(joint.error().texte, "chemin refuse dans le manifeste : " + chemin);
    }
  }
}

// Exactly one slash goes between folder and path; an empty folder gives the path alone.
TEST(CheminInstalle, n_ajoute_pas_de_separateur_apres_un_dossier_qui_en_finit_par_un) {
  EXPECT_EQ(chemin_installe("/A/", "jeu/bin/client")->string(), "/A/jeu/bin/client");
  EXPECT_EQ(chemin_installe("/A", "jeu/bin/client")->string(), "/A/jeu/bin/client");
  EXPECT_EQ(chemin_installe("/", "jeu/bin/client")->string(), "/jeu/bin/client");
  EXPECT_EQ(chemin_installe("", "jeu/bin/client")->string(), "jeu/bin/client");
}

TEST(CheminInstalle, cite_un_chemin_vide_tel_quel) {
  EXPECT_EQ(chemin_installe("/A", "").error().texte, "chemin refuse dans le manifeste : ");
}

// A NUL would end the file name early; the text shows it as the manifest
// writes it, so no raw NUL reaches the log.
TEST(CheminInstalle, refuse_un_nul_et_le_cite_sous_sa_forme_json) {
  // Lengths are given explicitly so each NUL stays inside the std::string instead of ending the
  // literal.
  for (const std::string& chemin :
       {std::string("jeu/a\0x", 7), std::string("jeu/a\0", 6), std::string("\0", 1)}) {
    SCOPED_TRACE(chemin.size());
    const auto joint = chemin_installe("/A", chemin);
    ASSERT_FALSE(joint.has_value());
    std::string cite = chemin;
    cite.replace(cite.find('\0'), 1, "\\u0000");
    EXPECT_EQ(joint.error().texte, "chemin refuse dans le manifeste : " + cite);
  }
}

TEST(VerifierEmpreinte, n_accepte_que_64_chiffres_hexadecimaux_minuscules) {
  const std::string bonne = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  EXPECT_TRUE(verifier_empreinte(bonne).has_value());
  std::string majuscules = bonne;
  for (char& c : majuscules) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Refused: one digit short, one extra digit, upper case, empty, a non-hex letter, and a trailing
  // space.
  const std::string refusees[] = {
      bonne.substr(0, 63),      bonne + "0", majuscules, "", bonne.substr(0, 63) + "g",
      bonne.substr(0, 63) + " "};
  for (const std::string& texte : refusees) {
    SCOPED_TRACE(texte);
    const auto resultat = verifier_empreinte(texte);
    ASSERT_FALSE(resultat.has_value());
    EXPECT_EQ(resultat.error().texte, "empreinte invalide dans le manifeste : " + texte);
  }
}

}  // namespace
}  // namespace vornal
