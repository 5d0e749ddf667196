// The update server double refuses a fault it does not know, so a test with
// a misspelt one fails instead of running without it.

#include <gtest/gtest.h>

#include "outils/bac_a_sable.hpp"
#include "outils/echecs_captes.hpp"
#include "outils/serveur_maj.hpp"

namespace vornal {
namespace {

using nlohmann::json;

class PannesServeurMaj : public test::BacASable {};

const json pannes_fautives[] = {
    json{{"type", "coupe"}},                                 // no such type
    json{{"tipe", "couper"}},                                // no type at all
    json{{"type", "couper"}, {"apre", 10}},                  // no such field
    json{{"type", "couper"}, {"apres", "10"}},               // a number as text
    json{{"type", "statut"}, {"code", 500}, {"vers", "/"}},  // another type's field
    json::array({json{{"type", "couper"}}}),                 // not an object
};

TEST_F(PannesServeurMaj, refuse_une_panne_inconnue_au_demarrage) {
  for (const json& panne : pannes_fautives) {
    SCOPED_TRACE(panne.dump());
    const auto echecs = test::echecs_captes([&] { test::ServeurMaj serveur(racine, {panne}); });
    EXPECT_EQ(echecs.size(), 1u);
  }
}

TEST_F(PannesServeurMaj, refuse_une_panne_inconnue_en_cours_de_route) {
  test::ServeurMaj serveur(racine);
  for (const json& panne : pannes_fautives) {
    SCOPED_TRACE(panne.dump());
    const auto echecs = test::echecs_captes([&] { serveur.pannes({panne}); });
    ASSERT_EQ(echecs.size(), 1u);
    EXPECT_NE(echecs.front().find("controle du serveur refuse"), std::string::npos)
        << echecs.front();
  }
  // The faults it knows pass, with the fields their type takes.
  const auto echecs = test::echecs_captes([&] {
    serveur.pannes({json{{"type", "couper"}, {"apres", 10}, {"fois", 1}, {"objet", "x"}},
                    json{{"type", "portail"}, {"annoncer", false}},
                    json{{"type", "decaler_plage"}, {"debut", 0}}, json{{"type", "refuser_range"}},
                    json{{"type", "lent"}, {"morceau", 1}, {"pause", 0.5}}});
  });
  EXPECT_TRUE(echecs.empty()) << echecs.front();
}

}  // namespace
}  // namespace vornal
