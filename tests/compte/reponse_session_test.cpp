/*
 * Tests parsing the session reply from the accounts service and applying it to the session state.
 * lire_reponse_session wants an object holding a compte object (integer id, string pseudo,
 * optional string email and role) plus string acces and renouvellement. Other keys are ignored,
 * and any other shape gives the serveur error. appliquer_session stores the session, and when
 * asked to keep it, saves the renewal token through jeton and the account through compte_local. It
 * logs the pseudo, never a token.
 */
#include "compte/reponse_session.hpp"

#include <gtest/gtest.h>

#include "compte/compte_local.hpp"
#include "compte/jeton.hpp"
#include "outils/bac_a_sable.hpp"
#include "outils/bus_prive.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Gives a well-formed reply by default; callers pass another compte value, even a non-object, to
// build bad cases, and the extra autre key checks that unknown keys are ignored.
json reponse(json compte = {{"id", 12},
                            {"pseudo", "Alix"},
                            {"email", "alix@exemple.fr"},
                            {"role", "joueur"}}) {
  return {{"compte", std::move(compte)},
          {"acces", "acces-123"},
          {"renouvellement", "renouv-456"},
          {"autre", 1}};
}

class ReponseSession : public test::BacTrousseau {
 protected:
  fs::path fichier() const { return config / "Vornal" / "compte.json"; }
  std::string journal() const { return test::lire_fichier(config / "Vornal" / "journal.txt"); }
};

TEST(LireReponseSession, refuse_une_reponse_mal_formee) {
  json sans_acces = reponse();
  sans_acces.erase("acces");
  json renouvellement_nombre = reponse();
  renouvellement_nombre["renouvellement"] = 456;
  json sans_compte = reponse();
  sans_compte.erase("compte");
  // Each must be refused: a missing or non-string token, a missing compte, a fractional or string
  // id, a missing pseudo, a null role, a compte that is a string, an array, and null.
  const json cas[] = {
      sans_acces,
      renouvellement_nombre,
      sans_compte,
      reponse({{"id", 1.5}, {"pseudo", "A"}}),
      reponse({{"id", "12"}, {"pseudo", "A"}}),
      reponse({{"id", 1}}),
      reponse({{"id", 1}, {"pseudo", "A"}, {"role", nullptr}}),
      reponse("Alix"),
      json::array({1}),
      json(),
  };
  for (const auto& r : cas) {
    const auto lu = lire_reponse_session(r);
    ASSERT_FALSE(lu) << r.dump();
    EXPECT_EQ(lu.error().code, "serveur");
    EXPECT_EQ(lu.error().message, message_serveur);
  }
}

TEST(LireReponseSession, lit_un_compte_sans_email_ni_role) {
  // A negative id is accepted, and an unknown key inside compte such as niveau is ignored.
  const auto lu = lire_reponse_session(reponse({{"id", -3}, {"pseudo", "Alix"}, {"niveau", 4}}));
  ASSERT_TRUE(lu);
  EXPECT_EQ(lu->compte.id, -3);
  EXPECT_EQ(lu->compte.email, "");
  EXPECT_EQ(lu->compte.role, "");
  EXPECT_EQ(lu->acces, "acces-123");
  EXPECT_EQ(lu->renouvellement, "renouv-456");
  // Read whole as a free value first, the reply keeps the last repeated key.
  const auto double_cle = lire_reponse_session(json::parse(
      R"({"compte":{"id":1,"pseudo":"A","pseudo":"B"},"acces":"a","renouvellement":"r"})"));
  ASSERT_TRUE(double_cle);
  EXPECT_EQ(double_cle->compte.pseudo, "B");
}

TEST_F(ReponseSession, une_session_gardee_ecrit_le_jeton_et_le_compte) {
  EtatSession etat;
  etat.compte_hors_ligne = Compte{1, "Ancien", "", ""};
  etat.message = "refusee";
  // The third argument asks to keep the session; the old offline account and message must then be
  // cleared.
  ASSERT_TRUE(appliquer_session(etat, reponse(), true));
  ASSERT_TRUE(etat.session);
  EXPECT_EQ(etat.session->compte.pseudo, "Alix");
  EXPECT_EQ(etat.session->acces, "acces-123");
  EXPECT_FALSE(etat.compte_hors_ligne);
  EXPECT_FALSE(etat.message);
  // Only the renewal token is stored, and the file holds the account alone, exactly as
  // texte_compte writes it.
  EXPECT_EQ(lire_jeton(), "renouv-456");
  EXPECT_EQ(test::lire_fichier(fichier()), texte_compte(etat.session->compte));
  EXPECT_NE(journal().find("] compte : connecte (Alix)\n"), std::string::npos);
  EXPECT_EQ(journal().find("acces-123"), std::string::npos);
  EXPECT_EQ(journal().find("renouv-456"), std::string::npos);
  EXPECT_EQ(test::lire_fichier(fichier()).find("renouv"), std::string::npos);
}

TEST_F(ReponseSession, une_session_non_gardee_efface_ce_qu_une_autre_avait_laisse) {
  EtatSession etat;
  ASSERT_TRUE(appliquer_session(etat, reponse(), true));
  ASSERT_TRUE(fs::exists(fichier()));
  json autre = reponse({{"id", 13}, {"pseudo", "Bao"}});
  autre["renouvellement"] = "autre-jeton";
  // Not keeping the new session deletes the token and file the earlier kept one left, while the
  // state still holds the new tokens in memory.
  ASSERT_TRUE(appliquer_session(etat, autre, false));
  EXPECT_EQ(etat.session->compte.pseudo, "Bao");
  EXPECT_EQ(etat.session->renouvellement, "autre-jeton");
  EXPECT_EQ(lire_jeton(), std::nullopt);
  EXPECT_FALSE(fs::exists(fichier()));
}

TEST_F(ReponseSession, une_reponse_mal_formee_ne_change_rien) {
  EtatSession etat;
  ASSERT_TRUE(appliquer_session(etat, reponse(), true));
  const std::string journal_avant = journal();
  const std::string fichier_avant = test::lire_fichier(fichier());
  // A reply missing acces, carrying a different account, must leave the state, token, file and
  // journal exactly as they were.
  json mauvaise = reponse({{"id", 99}, {"pseudo", "Intrus"}});
  mauvaise.erase("acces");
  const auto applique = appliquer_session(etat, mauvaise, false);
  ASSERT_FALSE(applique);
  EXPECT_EQ(applique.error().code, "serveur");
  EXPECT_EQ(etat.session->compte.pseudo, "Alix");
  EXPECT_EQ(lire_jeton(), "renouv-456");
  EXPECT_EQ(test::lire_fichier(fichier()), fichier_avant);
  EXPECT_EQ(journal(), journal_avant);
}

}  // namespace
}  // namespace vornal
