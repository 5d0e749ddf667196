/*
 * Tests two path helpers of plateforme: texte_chemin, which turns raw path bytes into UTF-8 text,
 * and chemin_absolu. Each table case feeds bytes in, compares the text that comes out and names
 * itself on failure.
 */
#include "plateforme/chemins.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vornal {
namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

struct CasTexte {
  const char* nom;
  std::string octets;
  std::string texte;
};

TEST(TexteChemin, remplace_chaque_sequence_invalide_par_un_seul_caractere) {
  // A cut-short start of a valid sequence becomes a single U+FFFD: E2 82 before z gives R then z.
  // Bytes that cannot be part of any valid sequence become one U+FFFD each, as the overlong C0 AF
  // gives R R and the surrogate ED A0 80 gives R R R.
  const CasTexte cas[] = {
      {"vide", "", ""},
      {"accents valides", "/home/é/Données/日本/\xF0\x9F\x98\x80",
       "/home/é/Données/日本/\xF0\x9F\x98\x80"},
      {"octet de suite isolé", "a\x80z", "a" + R + "z"},
      {"latin-1", "caf\xE9", "caf" + R},
      {"3 octets tronqués en fin", "a\xE2\x82", "a" + R},
      {"3 octets tronqués avant ascii", "\xE2\x82z", R + "z"},
      {"4 octets tronqués", "\xF0\x9F\x98/", R + "/"},
      {"2 octets tronqués en fin", "x\xC3", "x" + R},
      {"surlong 2 octets", "\xC0\xAF", R + R},
      {"surlong 3 octets", "\xE0\x80\xAF", R + R + R},
      {"surlong 4 octets", "\xF0\x80\x80\xAF", R + R + R + R},
      {"demi-codet ED A0 80", "\xED\xA0\x80", R + R + R},
      {"au-delà de U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
      {"octets jamais valides", "\xF5\xFF\xFE", R + R + R},
      {"dernier point de code", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"début de séquence suivi d'un autre début", "\xE2\xE2\x82\xAC", R + "\xE2\x82\xAC"},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(plateforme::texte_chemin(std::filesystem::path(c.octets)), c.texte) << c.nom;
  }
}

// Only a leading slash counts, so a space, tilde, dot or drive letter first makes the text
// relative.
TEST(CheminAbsolu, seul_un_texte_commencant_par_une_barre_est_absolu) {
  EXPECT_TRUE(plateforme::chemin_absolu("/"));
  EXPECT_TRUE(plateforme::chemin_absolu("/home/joueur/Vornal"));
  EXPECT_TRUE(plateforme::chemin_absolu("//serveur"));
  EXPECT_FALSE(plateforme::chemin_absolu(""));
  EXPECT_FALSE(plateforme::chemin_absolu("Vornal"));
  EXPECT_FALSE(plateforme::chemin_absolu("./Vornal"));
  EXPECT_FALSE(plateforme::chemin_absolu(" /Vornal"));
  EXPECT_FALSE(plateforme::chemin_absolu("~/Vornal"));
  EXPECT_FALSE(plateforme::chemin_absolu("C:\\Vornal"));
}

}  // namespace
}  // namespace vornal
