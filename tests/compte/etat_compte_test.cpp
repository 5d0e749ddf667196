/*
 * Tests which account the session state shows, and its JSON form. A live session outranks the
 * offline account, and hors_ligne is true only when the shown account is the offline copy. In the
 * cases here, actif follows the flag passed to construire_etat_compte.
 */
#include "compte/etat_compte.hpp"

#include <gtest/gtest.h>

namespace vornal {
namespace {

const Compte alix{12, "Alix", "alix@exemple.fr", "joueur"};
const Compte bao{13, "Bao", "", ""};

TEST(EtatCompte, la_session_vivante_passe_avant_le_compte_hors_ligne) {
  EtatSession etat;
  EXPECT_EQ(etat_compte_vers_json(construire_etat_compte(etat, false)),
            R"({"actif":false,"connecte":false,"hors_ligne":false,"compte":null,"message":null})");

  etat.compte_hors_ligne = bao;
  EXPECT_EQ(compte_effectif(etat)->pseudo, "Bao");
  EXPECT_EQ(
      etat_compte_vers_json(construire_etat_compte(etat, true)),
      R"({"actif":true,"connecte":true,"hors_ligne":true,"compte":{"id":13,"pseudo":"Bao","email":"","role":""},"message":null})");

  // With both set, the session's account wins and hors_ligne turns false; the message is passed
  // through unchanged.
  etat.session = SessionCompte{alix, "a", "r"};
  etat.message = "Refusée.";
  EXPECT_EQ(compte_effectif(etat)->pseudo, "Alix");
  EXPECT_EQ(
      etat_compte_vers_json(construire_etat_compte(etat, true)),
      R"({"actif":true,"connecte":true,"hors_ligne":false,"compte":{"id":12,"pseudo":"Alix","email":"alix@exemple.fr","role":"joueur"},"message":"Refusée."})");
}

}  // namespace
}  // namespace vornal
