/*
 * Tests charger_icone on ICO files that a test helper builds, holding bitmap and PNG entries of
 * given sides and colours. An exact size is chosen first, then the nearest larger entry scaled
 * down, and then the largest entry scaled up. Damaged, truncated, unrelated or missing files yield
 * nothing. ico() overwrites one fixed path, so each call replaces the previous file.
 */
#include "plateforme/icones.hpp"

#include <gtest/gtest.h>

#include "outils/bac_a_sable.hpp"
#include "outils/jeu_de_test.hpp"

namespace vornal::plateforme {
namespace {

namespace fs = std::filesystem;
using test::EntreeIco;

// A translucent colour checks that partial alpha comes through loading unchanged.
constexpr std::uint32_t rouge = 0xFFFF0000, bleu = 0xFF0000FF, vert_translucide = 0x8000FF00;

class Icones : public test::BacASable {
 protected:
  fs::path ico(const std::string& contenu) {
    const fs::path chemin = racine / "icone.ico";
    test::ecrire_fichier(chemin, contenu);
    return chemin;
  }
};

TEST_F(Icones, prend_l_entree_de_la_taille_demandee_sinon_la_plus_proche_au_dessus) {
  // 16 and 48 as bitmaps, 32 as PNG, listed out of order.
  const fs::path chemin = ico(
      test::fabriquer_ico({{48, vert_translucide, false}, {16, rouge, false}, {32, bleu, true}}));
  struct Cas {
    int cote;
    std::uint32_t couleur;
  };
  // 24 has no exact entry, and 32 is the nearest larger one; 64 has none above it, so 48, the
  // largest, is used.
  for (const Cas c : {Cas{16, rouge}, Cas{32, bleu}, Cas{48, vert_translucide},
                      Cas{24, bleu} /* 32 scaled down */,
                      Cas{64, vert_translucide} /* the largest, scaled up */}) {
    const auto image = charger_icone(chemin, c.cote);
    ASSERT_TRUE(image) << c.cote;
    EXPECT_EQ(image->cote, c.cote);
    // The pixel count must be side × side, and both the first pixel and one just past the middle
    // must have the entry's colour, which catches an image that was not fully scaled.
    ASSERT_EQ(image->pixels.size(), static_cast<std::size_t>(c.cote * c.cote));
    EXPECT_EQ(image->pixels.front(), c.couleur) << c.cote;
    EXPECT_EQ(image->pixels[image->pixels.size() / 2 + 1], c.couleur) << c.cote;
  }
}

TEST_F(Icones, un_fichier_illisible_ne_donne_rien) {
  const std::string bon = test::fabriquer_ico({{32, bleu, false}});
  std::string index_faux = bon;
  index_faux[21] = '\x7f';  // the entry's offset points past the end
  std::string image_fausse = bon;
  image_fausse.replace(22, 40, std::string(40, '\xff'));  // not a bitmap header
  for (const std::string& contenu :
       {std::string(), std::string("pas une icone"), bon.substr(0, 30), index_faux, image_fausse}) {
    EXPECT_FALSE(charger_icone(ico(contenu), 32)) << contenu.size();
  }
  EXPECT_FALSE(charger_icone(racine / "absente.ico", 32));
}

}  // namespace
}  // namespace vornal::plateforme
