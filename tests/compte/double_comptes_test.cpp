// The accounts-service double refuses a switch or an account field it does
// not know, so a test with a misspelt one fails instead of running without it.

#include "outils/double_comptes.hpp"

#include <gtest/gtest.h>

#include "outils/controle_http.hpp"
#include "outils/echecs_captes.hpp"

namespace vornal {
namespace {

using nlohmann::json;

// Each faulty rule list must make the double's control endpoint fail exactly once with its refusal
// text. The faults are a misspelt mode, a misspelt corps, muet given with a status, a redirect
// with no target, a string count, and a single object instead of an array.
TEST(DoubleComptesControle, refuse_un_mode_ou_un_champ_inconnu) {
  test::DoubleComptes double_comptes;
  ASSERT_TRUE(double_comptes.pret());
  const json fautives[] = {
      json::array({{{"chemin", "/v1/infos"}, {"mode", "coupee"}}}),
      json::array({{{"chemin", "/v1/infos"}, {"statut", 200}, {"corp", ""}}}),
      json::array({{{"chemin", "/v1/infos"}, {"mode", "muet"}, {"statut", 200}}}),
      json::array({{{"chemin", "/v1/infos"}, {"mode", "rediriger"}}}),  // nowhere to go
      json::array({{{"chemin", "/v1/infos"}, {"fois", "1"}}}),
      json{{"chemin", "/v1/infos"}},  // a switch, not a list of them
  };
  for (const json& regles : fautives) {
    SCOPED_TRACE(regles.dump());
    // echecs_captes collects the failures raised inside the lambda instead of letting them fail
    // this test.
    const auto echecs = test::echecs_captes([&] { double_comptes.regles(regles); });
    ASSERT_EQ(echecs.size(), 1u);
    EXPECT_NE(echecs.front().find("controle du serveur refuse"), std::string::npos)
        << echecs.front();
  }
  // A valid list that uses chemin, fois, statut, corps, type, mode and attente, including a rule
  // with no path, must be accepted without any failure.
  const auto echecs = test::echecs_captes([&] {
    double_comptes.regles(json::array({{{"chemin", "/v1/infos"},
                                        {"fois", 1},
                                        {"statut", 503},
                                        {"corps", ""},
                                        {"type", "text/plain"}},
                                       {{"mode", "coupe"}, {"corps", "{}"}, {"attente", 0.1}}}));
  });
  EXPECT_TRUE(echecs.empty()) << echecs.front();
}

TEST(DoubleComptesControle, refuse_un_compte_au_champ_inconnu) {
  test::DoubleComptes double_comptes;
  ASSERT_TRUE(double_comptes.pret());
  const json compte = {
      {"pseudo", "Ana"}, {"email", "ana@vornal.test"}, {"mot_de_passe", "motdepasse1"}};
  json faux = compte;
  // verifiee is a field the control endpoint does not know, so posting the account with it must
  // fail exactly once.
  faux["verifiee"] = false;
  const auto echecs = test::echecs_captes([&] {
    test::requete_controle("POST", double_comptes.adresse() + "/_controle/comptes", faux.dump());
  });
  EXPECT_EQ(echecs.size(), 1u);
  std::int64_t id = 0;
  // The same account created through creer_compte, which sends only known fields, passes and gets
  // a positive id.
  const auto aucun = test::echecs_captes(
      [&] { id = double_comptes.creer_compte("Ana", "ana@vornal.test", "motdepasse1", false); });
  EXPECT_TRUE(aucun.empty()) << aucun.front();
  EXPECT_GT(id, 0);
}

}  // namespace
}  // namespace vornal
