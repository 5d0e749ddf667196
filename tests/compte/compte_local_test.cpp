#include "compte/compte_local.hpp"

#include <gtest/gtest.h>

#include "outils/bac_a_sable.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;
using test::ecrire_fichier;
using test::lire_fichier;

class CompteLocal : public test::BacASable {
 protected:
  fs::path fichier() const { return config / "Vornal" / "compte.json"; }
};

TEST_F(CompteLocal, ecrit_la_disposition_exacte_et_la_relit) {
  ASSERT_FALSE(fs::exists(config / "Vornal"));
  const Compte compte{-7, "Alix \"A\"", "alix@exemple.fr", "testeur"};
  ecrire_compte_local(compte);
  EXPECT_EQ(
      lire_fichier(fichier()),
      "{\n  \"id\": -7,\n  \"pseudo\": \"Alix \\\"A\\\"\",\n  \"email\": \"alix@exemple.fr\",\n"
      "  \"role\": \"testeur\"\n}");
  const auto relu = lire_compte_local();
  ASSERT_TRUE(relu);
  EXPECT_EQ(relu->id, -7);
  EXPECT_EQ(relu->pseudo, "Alix \"A\"");
  EXPECT_EQ(relu->role, "testeur");

  ecrire_compte_local(std::nullopt);
  EXPECT_FALSE(fs::exists(fichier()));
  EXPECT_FALSE(lire_compte_local());
  ecrire_compte_local(std::nullopt);  // already gone: nothing to report
}

TEST_F(CompteLocal, refuse_tout_ce_qui_n_est_pas_un_compte) {
  struct Cas {
    const char* contenu;
    bool valide;
  };
  const Cas cas[] = {
      {R"({"id":1,"pseudo":"A","email":"e","role":"r"})", true},
      {"{\"id\":1,\"pseudo\":\"A\"}\n \t", true},
      {R"({"id":1,"pseudo":"A","inconnu":[1,2],"inconnu":3})", true},
      {R"({"id":1,"pseudo":"A"} x)", false},
      {R"({"id":1,"pseudo":"A"}{})", false},
      {R"({"id":1,"pseudo":"A","pseudo":"B"})", false},
      {R"({"id":1.5,"pseudo":"A"})", false},
      {R"({"id":"1","pseudo":"A"})", false},
      {R"({"id":9223372036854775808,"pseudo":"A"})", false},
      {R"({"pseudo":"A"})", false},
      {R"({"id":1,"pseudo":"A","email":null})", false},
      {"", false},
  };
  for (const auto& c : cas) {
    ecrire_fichier(fichier(), c.contenu);
    EXPECT_EQ(lire_compte_local().has_value(), c.valide) << c.contenu;
  }
  ecrire_fichier(fichier(), R"({"id":3,"pseudo":"A"})");
  const auto sans_email = lire_compte_local();
  ASSERT_TRUE(sans_email);
  EXPECT_EQ(sans_email->email, "");
  EXPECT_EQ(sans_email->role, "");
}

}  // namespace
}  // namespace vornal
