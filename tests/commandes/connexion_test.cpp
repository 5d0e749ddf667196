/*
 * Tests the account commands (service info, name lookup, sign-up, code check and resend, sign-in,
 * sign-out, password reset) through the BacComptes fixture, whose appeler returns the reply
 * directly and whose valeur returns its parsed JSON. Each command sends a request to the fixture's
 * double_ service, which keeps every request (path, raw path, body) and can be told through regles
 * to answer with a set status, body or delay. Tests check the reply text as well as what stays
 * behind: the token read by lire_jeton, the account file, and the session in partage.session,
 * reached through verrouiller.
 */
#include "commandes/connexion.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "compte/compte_local.hpp"
#include "compte/erreur_commande.hpp"
#include "compte/jeton.hpp"
#include "outils/bac_comptes.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class CommandesConnexion : public test::BacComptes {
 protected:
  // Sign-in arguments for the one test address; rester decides whether the session is kept on
  // disk.
  json connexion(const std::string& mot_de_passe, bool rester) {
    return {{"email", "alix@exemple.fr"}, {"mot_de_passe", mot_de_passe}, {"rester", rester}};
  }
  // The body of the last request to that path.
  json corps_envoye(const std::string& chemin) {
    // Scans all recorded requests and keeps the body of the last one on that path; the result
    // stays null if none matches.
    json corps;
    for (const auto& r : double_.requetes())
      if (r["chemin"] == chemin) corps = r["corps"];
    return corps;
  }
};

// message_inactif is inserted raw between quotes, so this expectation holds only while it contains
// nothing that JSON would escape.
const json inactif =
    json::parse(std::string(R"({"code":"inactif","message":")") + message_inactif + "\"}");

TEST_F(CommandesConnexion, sans_adresse_les_huit_repondent_inactif_sans_rien_envoyer) {
  // With the service address unset, every account command that needs the service answers this
  // error.
  definir_env("VORNAL_API", std::nullopt);
  const std::pair<const char*, json> appels[] = {
      {"compte_infos", json::object()},
      {"compte_pseudo", {{"valeur", "Alix"}}},
      {"compte_inscrire",
       {{"pseudo", "A"}, {"email", "e"}, {"mot_de_passe", "m"}, {"conditions", true}}},
      {"compte_verifier", {{"email", "e"}, {"code", "1"}, {"rester", true}}},
      {"compte_renvoyer", {{"email", "e"}}},
      {"compte_connecter", {{"email", "e"}, {"mot_de_passe", "m"}, {"rester", true}}},
      {"compte_oubli", {{"email", "e"}}},
      {"compte_nouveau_mdp", {{"email", "e"}, {"code", "1"}, {"mot_de_passe", "m"}}},
  };
  for (const auto& [nom, arguments] : appels) {
    const auto r = appeler(nom, arguments);
    EXPECT_FALSE(r.succes) << nom;
    EXPECT_EQ(json::parse(r.json), inactif) << nom;
  }
  // Signing out still succeeds without an address and reports the service as inactive.
  EXPECT_EQ(valeur("compte_deconnecter")["actif"], false);
  // Proof that no command reached the service.
  EXPECT_TRUE(double_.requetes().empty());
}

TEST_F(CommandesConnexion, un_argument_manquant_ou_mal_type_n_envoie_rien) {
  // Arguments are checked before any request: a missing key, a string for a boolean and null for a
  // text each give their own message.
  EXPECT_EQ(valeur("compte_connecter", {{"email", "e"}, {"rester", true}}),
            "commande compte_connecter : argument mot_de_passe manquant");
  EXPECT_EQ(
      valeur("compte_inscrire",
             {{"pseudo", "A"}, {"email", "e"}, {"mot_de_passe", "m"}, {"conditions", "oui"}}),
      "commande compte_inscrire : argument conditions invalide : booléen attendu, reçu \"oui\"");
  EXPECT_EQ(valeur("compte_pseudo", {{"valeur", nullptr}}),
            "commande compte_pseudo : argument valeur invalide : texte attendu, reçu null");
  EXPECT_TRUE(double_.requetes().empty());
}

TEST_F(CommandesConnexion, inscription_confirmee_par_le_code_du_courriel) {
  const json infos = valeur("compte_infos");
  EXPECT_EQ(infos["conditions_version"], "2026-03");
  EXPECT_EQ(infos["lien_conditions"], "https://vornal.example/conditions");

  const json pseudo = valeur("compte_pseudo", {{"valeur", "Alix B&o"}});
  EXPECT_EQ(pseudo["disponible"], true);
  // The raw path shows the name is form-encoded in the query: the blank becomes "+" and "&"
  // becomes "%26".
  EXPECT_EQ(double_.requetes().back()["brut"], "/v1/pseudo?valeur=Alix+B%26o");

  const auto inscrit = appeler("compte_inscrire", {{"pseudo", "Alix"},
                                                   {"email", "alix@exemple.fr"},
                                                   {"mot_de_passe", "motdepasse1"},
                                                   {"conditions", true}});
  ASSERT_TRUE(inscrit.succes) << inscrit.json;
  EXPECT_EQ(inscrit.json, R"({"email":"alix@exemple.fr","message":"Un code t'a été envoyé."})");
  // The body is sent with its keys in sorted order, plus the device name added by the launcher.
  EXPECT_EQ(
      corps_envoye("/v1/inscription"),
      R"({"appareil":"Launcher Windows","conditions":true,"email":"alix@exemple.fr","mot_de_passe":"motdepasse1","pseudo":"Alix"})");

  // Not confirmed yet: the service's own error, e-mail included.
  const auto refuse = appeler("compte_connecter", connexion("motdepasse1", true));
  EXPECT_FALSE(refuse.succes);
  // The service's own error object is passed back unchanged, extra fields included.
  EXPECT_EQ(
      refuse.json,
      R"({"code":"email_non_verifie","email":"alix@exemple.fr","message":"Confirme d'abord ton adresse e-mail."})");

  EXPECT_EQ(appeler("compte_renvoyer", {{"email", "alix@exemple.fr"}}).json, "null");
  // A wrong code gives the service's error, naming the field at fault.
  const auto mauvais = appeler("compte_verifier",
                               {{"email", "alix@exemple.fr"}, {"code", "abc"}, {"rester", false}});
  EXPECT_EQ(mauvais.json,
            R"({"champ":"code","code":"code_invalide","message":"Ce code n'est pas le bon."})");

  // Reads the code the service generated for that address; it has six characters.
  const std::string code = double_.code("alix@exemple.fr");
  ASSERT_EQ(code.size(), 6u);
  const auto verifie =
      appeler("compte_verifier", {{"email", "alix@exemple.fr"}, {"code", code}, {"rester", false}});
  ASSERT_TRUE(verifie.succes) << verifie.json;
  EXPECT_EQ(json::parse(verifie.json)["compte"]["pseudo"], "Alix");
  EXPECT_EQ(corps_envoye("/v1/verification"),
            R"({"appareil":"Launcher Windows","code":")" + code +
                R"(","email":"alix@exemple.fr","rester_connecte":false})");
  // With rester false, a successful check stores no token and writes no account file.
  EXPECT_EQ(lire_jeton(), std::nullopt);
  EXPECT_FALSE(fs::exists(fichier_compte()));
}

TEST_F(CommandesConnexion, connexion_gardee_puis_non_gardee) {
  double_.creer_compte("Alix", "alix@exemple.fr", "motdepasse1");
  const auto garde = appeler("compte_connecter", connexion("motdepasse1", true));
  ASSERT_TRUE(garde.succes) << garde.json;
  EXPECT_EQ(
      garde.json,
      R"({"actif":true,"connecte":true,"hors_ligne":false,"compte":{"id":1,"pseudo":"Alix","email":"alix@exemple.fr","role":"joueur"},"message":null})");
  EXPECT_EQ(
      corps_envoye("/v1/connexion"),
      R"({"appareil":"Launcher Windows","email":"alix@exemple.fr","mot_de_passe":"motdepasse1","rester_connecte":true})");
  // A kept sign-in stores the session's renewal token on disk and writes the account file.
  EXPECT_EQ(lire_jeton(), partage.session.verrouiller()->session->renouvellement);
  EXPECT_EQ(test::lire_fichier(fichier_compte()),
            texte_compte(Compte{1, "Alix", "alix@exemple.fr", "joueur"}));

  // Signing in again without keeping removes the stored token and account file, while a session
  // stays in memory.
  ASSERT_TRUE(appeler("compte_connecter", connexion("motdepasse1", false)).succes);
  EXPECT_EQ(lire_jeton(), std::nullopt);
  EXPECT_FALSE(fs::exists(fichier_compte()));
  EXPECT_TRUE(partage.session.verrouiller()->session);

  const auto faux = appeler("compte_connecter", connexion("mauvais", true));
  EXPECT_EQ(
      faux.json,
      R"({"champ":"mot_de_passe","code":"identifiants","message":"E-mail ou mot de passe incorrect."})");
  EXPECT_TRUE(partage.session.verrouiller()->session);  // a failed sign-in changes nothing
}

TEST_F(CommandesConnexion, mot_de_passe_oublie_puis_remplace) {
  double_.creer_compte("Alix", "alix@exemple.fr", "motdepasse1");
  EXPECT_EQ(appeler("compte_oubli", {{"email", "alix@exemple.fr"}}).json, "null");
  const std::string code = double_.code("alix@exemple.fr");
  const auto change =
      appeler("compte_nouveau_mdp",
              {{"email", "alix@exemple.fr"}, {"code", code}, {"mot_de_passe", "nouveau-mdp"}});
  EXPECT_TRUE(change.succes);
  EXPECT_EQ(change.json, "null");
  EXPECT_EQ(corps_envoye("/v1/mot-de-passe/nouveau"),
            R"({"code":")" + code + R"(","email":"alix@exemple.fr","mot_de_passe":"nouveau-mdp"})");
  EXPECT_FALSE(appeler("compte_connecter", connexion("motdepasse1", false)).succes);
  EXPECT_TRUE(appeler("compte_connecter", connexion("nouveau-mdp", false)).succes);
  // The new password must never appear in the log.
  EXPECT_EQ(journal().find("nouveau-mdp"), std::string::npos);
}

TEST_F(CommandesConnexion,
       les_reponses_ignorees_donnent_null_et_les_autres_passent_telles_quelles) {
  // Rules replace the service's answers: replies that are ignored become null whatever their body,
  // an empty info body becomes a successful null, and the lookup body is passed on with its keys
  // written in sorted order.
  double_.regles(json::array({
      {{"chemin", "/v1/verification/renvoyer"}, {"corps", R"({"a":[1,2]})"}},
      {{"chemin", "/v1/mot-de-passe/oubli"}, {"corps", "\"texte\""}},
      {{"chemin", "/v1/mot-de-passe/nouveau"}, {"statut", 204}, {"corps", ""}},
      {{"chemin", "/v1/infos"}, {"corps", ""}},
      {{"chemin", "/v1/pseudo"}, {"corps", R"({"z":1,"message":"Libre.","disponible":true})"}},
  }));
  EXPECT_EQ(appeler("compte_renvoyer", {{"email", "e"}}).json, "null");
  EXPECT_EQ(appeler("compte_oubli", {{"email", "e"}}).json, "null");
  EXPECT_EQ(
      appeler("compte_nouveau_mdp", {{"email", "e"}, {"code", "1"}, {"mot_de_passe", "m"}}).json,
      "null");
  const auto infos = appeler("compte_infos");
  EXPECT_TRUE(infos.succes);
  EXPECT_EQ(infos.json, "null");
  EXPECT_EQ(appeler("compte_pseudo", {{"valeur", "x"}}).json,
            R"({"disponible":true,"message":"Libre.","z":1})");
}

TEST_F(CommandesConnexion, une_reponse_de_session_incomplete_laisse_la_session_en_place) {
  double_.creer_compte("Alix", "alix@exemple.fr", "motdepasse1");
  ASSERT_TRUE(appeler("compte_connecter", connexion("motdepasse1", true)).succes);
  const auto jeton = lire_jeton();
  // Both bodies lack a usable renewal token: one has none, the other a number instead of text.
  double_.regles(json::array(
      {{{"chemin", "/v1/verification"},
        {"corps", R"({"compte":{"id":2,"pseudo":"Bao"},"acces":"a"})"}},
       {{"chemin", "/v1/connexion"},
        {"corps", R"({"compte":{"id":2,"pseudo":"Bao"},"acces":"a","renouvellement":3})"}}}));
  const auto verifie =
      appeler("compte_verifier", {{"email", "bao@exemple.fr"}, {"code", "1"}, {"rester", false}});
  // An incomplete session reply becomes the generic server error, for both the code check and the
  // sign-in.
  EXPECT_EQ(json::parse(verifie.json), erreur_vers_json(erreur_serveur()));
  const auto connecte = appeler("compte_connecter", connexion("x", false));
  EXPECT_EQ(json::parse(connecte.json), erreur_vers_json(erreur_serveur()));
  // The earlier kept session, its token and its account file all survive the failed replies.
  EXPECT_EQ(partage.session.verrouiller()->session->compte.pseudo, "Alix");
  EXPECT_EQ(lire_jeton(), jeton);
  EXPECT_TRUE(fs::exists(fichier_compte()));
}

TEST_F(CommandesConnexion, une_connexion_attend_la_reprise_en_cours_puis_la_remplace) {
  double_.creer_compte("Alix", "alix@exemple.fr", "motdepasse1");
  double_.creer_compte("Bao", "bao@exemple.fr", "motdepasse2");
  {
    // A separate Partage signs in with rester true, so a token is left on disk while the fixture's
    // own partage has no session in memory; it is dropped at the end of the block.
    Partage avant;
    ASSERT_TRUE(
        test::appeler(avant, application, "compte_connecter", connexion("motdepasse1", true))
            .reponse->succes);
  }
  // The renewal is slow; the sign-in that overlaps it ends with its own session.
  double_.regles(json::array(
      {{{"chemin", "/v1/renouveler"}, {"attente", 0.5}, {"statut", 503}, {"corps", ""}}}));
  // On another thread, compte_etat starts a renewal from the stored token; it still reports
  // success although the service answers 503.
  std::thread reprise([&] { EXPECT_TRUE(appeler("compte_etat").succes); });
  // Started while the slow renewal is in flight; the test name says the sign-in waits for it, then
  // replaces its result.
  const auto bao =
      appeler("compte_connecter",
              {{"email", "bao@exemple.fr"}, {"mot_de_passe", "motdepasse2"}, {"rester", false}});
  reprise.join();
  ASSERT_TRUE(bao.succes) << bao.json;
  EXPECT_EQ(json::parse(bao.json)["compte"]["pseudo"], "Bao");
  auto etat = partage.session.verrouiller();
  ASSERT_TRUE(etat->session);
  EXPECT_EQ(etat->session->compte.pseudo, "Bao");
  // The failed renewal must not leave the new session marked as offline.
  EXPECT_FALSE(etat->compte_hors_ligne);
}

}  // namespace
}  // namespace vornal
