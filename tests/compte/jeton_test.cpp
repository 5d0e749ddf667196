#include "compte/jeton.hpp"

#include <gtest/gtest.h>

#include "outils/bac_a_sable.hpp"
#include "outils/bus_prive.hpp"
#include "plateforme/secrets.hpp"

namespace vornal {
namespace {

constexpr plateforme::NomSecret nom{"Vornal/session", "Vornal"};

class Jeton : public test::BacTrousseau {};

TEST_F(Jeton, enregistre_remplace_et_efface) {
  EXPECT_EQ(lire_jeton(), std::nullopt);
  enregistrer_jeton("premier-jeton");
  EXPECT_EQ(lire_jeton(), "premier-jeton");
  enregistrer_jeton("second é");
  EXPECT_EQ(lire_jeton(), "second é");
  EXPECT_EQ(plateforme::lire_secret(nom).value(), "second é");  // the token's bytes, nothing more
  effacer_jeton();
  EXPECT_EQ(lire_jeton(), std::nullopt);
  effacer_jeton();  // nothing stored: ignored
  EXPECT_TRUE(plateforme::effacer_secret(nom));
}

TEST_F(Jeton, un_secret_vide_ou_hors_utf8_ne_donne_aucun_jeton) {
  for (const std::string& octets :
       {std::string(), std::string("\xC3\x28"), std::string("ab\xFF")}) {
    ASSERT_TRUE(plateforme::enregistrer_secret(nom, octets));
    EXPECT_EQ(lire_jeton(), std::nullopt);
  }
}

TEST_F(Jeton, ne_touche_que_son_propre_nom) {
  ASSERT_TRUE(plateforme::enregistrer_secret({"Vornal/session", "Autre"}, "voisin"));
  enregistrer_jeton("le-mien");
  effacer_jeton();
  EXPECT_EQ(plateforme::lire_secret({"Vornal/session", "Autre"}).value(), "voisin");
}

// A locked collection keeps its items while its clear answers without an
// error: the removal is reported failed and the abandoned mark stays until a
// removal or a new token succeeds.
TEST_F(Jeton, un_trousseau_verrouille_garde_le_jeton_et_la_marque_reste) {
  ASSERT_TRUE(enregistrer_jeton("garde"));
  ASSERT_TRUE(test::verrouiller_trousseau());
  EXPECT_FALSE(effacer_jeton());
  EXPECT_FALSE(plateforme::effacer_secret(nom));
  EXPECT_FALSE(abandonner_jeton());
  EXPECT_TRUE(jeton_abandonne());
  ASSERT_TRUE(test::deverrouiller_trousseau());
  EXPECT_EQ(lire_jeton(), "garde");
  EXPECT_TRUE(jeton_abandonne());
  EXPECT_TRUE(effacer_jeton());
  EXPECT_FALSE(jeton_abandonne());

  EXPECT_TRUE(abandonner_jeton()) << "nothing stored: removed at once";
  EXPECT_FALSE(jeton_abandonne());
  ASSERT_TRUE(test::verrouiller_trousseau());
  EXPECT_FALSE(enregistrer_jeton("neuf")) << "a locked store takes nothing either";
  ASSERT_TRUE(test::deverrouiller_trousseau());
  ASSERT_TRUE(enregistrer_jeton("garde"));
  ASSERT_TRUE(test::verrouiller_trousseau());
  EXPECT_FALSE(abandonner_jeton());
  ASSERT_TRUE(test::deverrouiller_trousseau());
  EXPECT_TRUE(enregistrer_jeton("neuf"));
  EXPECT_FALSE(jeton_abandonne()) << "a fresh token replaced the abandoned one";
}

// These need a process whose GLib has not connected to a bus yet, as ctest
// runs each test.
TEST(JetonSansService, sans_bus_rien_n_est_lu_ni_ecrit) {
  if (!test::sans_bus()) GTEST_SKIP() << "ce processus est deja connecte a un bus";
  // The store answers by itself (an error), not by the bound running out.
  EXPECT_FALSE(plateforme::lire_secret(nom));
  EXPECT_FALSE(plateforme::enregistrer_secret(nom, "x"));
  enregistrer_jeton("x");
  EXPECT_EQ(lire_jeton(), std::nullopt);
  effacer_jeton();
}

TEST(JetonSansService, un_bus_sans_service_des_secrets_ne_donne_aucun_jeton) {
  const auto bus = test::bus_prive(test::GenreBus::sans_service);
  if (!bus.pret) GTEST_SKIP() << bus.raison;
  EXPECT_FALSE(plateforme::lire_secret(nom));
  EXPECT_FALSE(plateforme::enregistrer_secret(nom, "x"));
  enregistrer_jeton("x");
  EXPECT_EQ(lire_jeton(), std::nullopt);
  effacer_jeton();
}

}  // namespace
}  // namespace vornal
