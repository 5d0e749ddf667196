/*
 * Builds the context from the program's embedded files and checks the permission set bound to
 * "main". The first test checks its size, its count per group, and that permet needs the exact
 * window name and the full operation name. The second test requires each entry of
 * operations_offertes to be permitted, and checks which names trouver_operation knows.
 */
#include "coquille/permissions.hpp"

#include <gtest/gtest.h>

#include <map>

#include "coquille/contexte.hpp"
#include "coquille/operations.hpp"

namespace vornal::coquille {
namespace {

TEST(Permissions, l_ensemble_lie_a_main_compte_97_operations_par_groupe) {
  auto c = construire_contexte(FichiersEmbarques::du_programme());
  ASSERT_TRUE(c);
  const auto& p = c->permissions;
  EXPECT_EQ(p.nombre_operations(), 97u);
  std::map<std::string, int> groupes;
  // The group is the text before the first ':'; a name without ':' would count whole as its own
  // group.
  for (const auto& o : p.operations()) ++groupes[o.substr(0, o.find(':'))];
  // The group counts add up to the 97 above: 7+4+5+20+8+1+11+4+34+3.
  EXPECT_EQ(groupes, (std::map<std::string, int>{{"application", 7},
                                                 {"evenements", 4},
                                                 {"images", 5},
                                                 {"menus", 20},
                                                 {"chemins", 8},
                                                 {"ressources", 1},
                                                 {"zone_notification", 11},
                                                 {"vue", 4},
                                                 {"fenetre", 34},
                                                 {"dialogue", 3}}));
  EXPECT_TRUE(p.permet("main", "fenetre:minimiser"));
  EXPECT_FALSE(p.permet("autre", "fenetre:minimiser"));
  EXPECT_FALSE(p.permet("main", "fenetre:definir_titre"));
  // A group prefix alone or an empty name matches nothing.
  EXPECT_FALSE(p.permet("main", "fenetre:"));
  EXPECT_FALSE(p.permet("main", ""));
}

TEST(Permissions, chaque_operation_offerte_fait_partie_de_l_ensemble) {
  auto c = construire_contexte(FichiersEmbarques::du_programme());
  ASSERT_TRUE(c);
  for (const auto& o : operations_offertes()) {
    EXPECT_TRUE(c->permissions.permet("main", o.nom)) << o.nom;
  }
  // What the page uses: listening, minimise, close, drags and the maximise toggle.
  for (auto o : {"evenements:ecouter", "fenetre:minimiser", "fenetre:fermer",
                 "fenetre:demarrer_deplacement", "fenetre:basculer_maximisation_region"}) {
    EXPECT_TRUE(trouver_operation(o)) << o;
  }
  // Permitted to "main" (one of the dialogue group's 3) yet absent from the table, so the page is
  // told it is not supported.
  EXPECT_FALSE(trouver_operation("dialogue:ouvrir"));
}

}  // namespace
}  // namespace vornal::coquille
