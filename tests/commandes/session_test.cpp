/*
 * Tests the account session commands (compte_connecter, compte_etat, compte_deconnecter) against a
 * recording double of the accounts service, driven through the BacComptes fixture. Most tests
 * first leave a remembered session on disk with session_gardee. They then call commands either
 * through the fixture's own Partage (appeler, valeur) or through a fresh Partage, which the tests
 * treat as a new start of the program. Rules given to double_.regles replace the double's answer
 * on one path to produce refusals, failures and bad replies, and VORNAL_API redirects or removes
 * the service address. Each test then checks the returned JSON state, the requests the double
 * recorded, the stored token, compte.json and the log text.
 */
#include "commandes/session.hpp"

#include <gtest/gtest.h>

#include "compte/compte_local.hpp"
#include "compte/erreur_commande.hpp"
#include "compte/jeton.hpp"
#include "outils/bac_comptes.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Sign-in arguments with rester set to true, so a successful sign-in stores the token and
// compte.json, as session_gardee asserts.
const json connexion = {
    {"email", "alix@exemple.fr"}, {"mot_de_passe", "motdepasse1"}, {"rester", true}};

class CommandesSession : public test::BacComptes {
 protected:
  void SetUp() override {
    // The base setup may skip the test, and then no account is created; otherwise each test starts
    // with one account in the double that matches connexion.
    BacComptes::SetUp();
    if (IsSkipped()) return;
    double_.creer_compte("Alix", "alix@exemple.fr", "motdepasse1");
  }
  // A remembered session left by an earlier run: the credential and compte.json.
  void session_gardee() {
    // A separate Partage signs in, so the fixture's own partage holds no session afterwards; only
    // the token and compte.json on disk remain.
    Partage avant;
    const auto r = test::appeler(avant, application, "compte_connecter", connexion);
    // On failure, the streamed reply text shows why the sign-in was refused.
    ASSERT_TRUE(r.reponse && r.reponse->succes) << (r.reponse ? r.reponse->json : "");
    ASSERT_TRUE(lire_jeton());
    ASSERT_TRUE(fs::exists(fichier_compte()));
  }
  std::size_t nombre_requetes(const std::string& chemin) {
    // Each recorded request whose path equals chemin adds the comparison's result, 1 or 0, so n is
    // the count of requests to that path.
    std::size_t n = 0;
    for (const auto& r : double_.requetes()) n += r["chemin"] == chemin;
    return n;
  }
  // An address where nothing listens.
  std::string adresse_fermee() {
    test::ServeurPython ferme;
    // demarrer returns an empty string on success; only the address is kept from this server.
    EXPECT_EQ(ferme.demarrer("comptes.py", {}), "");
    return ferme.adresse();
  }
};

// With VORNAL_API unset, compte_etat reports actif false, the double records no new request and
// the token is left as it was.
TEST_F(CommandesSession, sans_adresse_compte_etat_n_envoie_rien_et_ne_lit_pas_le_jeton) {
  session_gardee();
  const auto jeton = lire_jeton();
  definir_env("VORNAL_API", std::nullopt);
  const auto avant = double_.requetes().size();
  EXPECT_EQ(appeler("compte_etat").json,
            R"({"actif":false,"connecte":false,"hors_ligne":false,"compte":null,"message":null})");
  EXPECT_EQ(double_.requetes().size(), avant);
  EXPECT_EQ(lire_jeton(), jeton);
}

// The first compte_etat resumes the remembered session by posting its renewal token to
// /v1/renouveler; the second returns the same state with no further renewal.
TEST_F(CommandesSession, reprend_une_session_gardee_puis_n_envoie_plus_rien) {
  session_gardee();
  const auto ancien = lire_jeton();
  const json etat = valeur("compte_etat");
  EXPECT_EQ(etat, json::parse(R"({"actif":true,"connecte":true,"hors_ligne":false,"message":null,
              "compte":{"id":1,"pseudo":"Alix","email":"alix@exemple.fr","role":"joueur"}})"));
  const json requetes = double_.requetes();
  ASSERT_EQ(requetes.back()["chemin"], "/v1/renouveler");
  // The body is the compact JSON carrying the renewal token read before the call.
  EXPECT_EQ(requetes.back()["corps"], json({{"renouvellement", *ancien}}).dump());
  // The service rotated the token; the new one is kept.
  EXPECT_NE(lire_jeton(), ancien);
  EXPECT_TRUE(lire_jeton());

  EXPECT_EQ(valeur("compte_etat"), etat);
  // Exactly one renewal over the whole test: the resumed session is kept in the fixture's partage.
  EXPECT_EQ(nombre_requetes("/v1/renouveler"), 1u);
}

TEST_F(CommandesSession, sans_jeton_compte_etat_n_envoie_rien) {
  // With no stored token, compte_etat reports connecte false and the double records no request at
  // all.
  EXPECT_EQ(valeur("compte_etat")["connecte"], false);
  EXPECT_TRUE(double_.requetes().empty());
}

TEST_F(CommandesSession, service_injoignable_joue_hors_ligne_avec_le_compte_garde) {
  session_gardee();
  const std::string cache = test::lire_fichier(fichier_compte());
  const auto jeton = lire_jeton();
  // The address now points where nothing listens, so the renewal cannot reach the service.
  definir_env("VORNAL_API", adresse_fermee());

  // The offline state is built from compte.json: connecte and hors_ligne are both true and the
  // cached pseudo is shown, with no message for the page.
  const json etat = valeur("compte_etat");
  EXPECT_EQ(etat["connecte"], true);
  EXPECT_EQ(etat["hors_ligne"], true);
  EXPECT_EQ(etat["compte"]["pseudo"], "Alix");
  EXPECT_EQ(etat["message"], nullptr);
  // The line keeps the client's own text of what failed.
  EXPECT_NE(
      journal().find(
          "] compte : serveur des comptes injoignable, mode hors ligne (Failed to connect to "),
      std::string::npos)
      << journal();
  // An unreachable service erases nothing: the token and compte.json stay byte for byte as they
  // were.
  EXPECT_EQ(lire_jeton(), jeton);
  EXPECT_EQ(test::lire_fichier(fichier_compte()), cache);

  // Without compte.json: still offline, but nothing to play with.
  fs::remove(fichier_compte());
  Partage autre;
  const auto r = test::appeler(autre, application, "compte_etat");
  ASSERT_TRUE(r.reponse);
  // Offline with no cached account, a fresh start reports actif true but connecte and hors_ligne
  // false.
  EXPECT_EQ(r.reponse->json,
            R"({"actif":true,"connecte":false,"hors_ligne":false,"compte":null,"message":null})");
}

// A 429 carrying a well-formed error and a 500 carrying HTML are both treated as an unreachable
// service: the state is offline with the cached pseudo and the token is kept.
TEST_F(CommandesSession, trop_de_demandes_et_reponse_illisible_valent_service_injoignable) {
  session_gardee();
  for (const json& regle :
       {json{{"statut", 429},
             {"corps", R"({"erreur":{"code":"trop_de_demandes","message":"Doucement."}})"}},
        json{{"statut", 500}, {"corps", "<html>panne</html>"}, {"type", "text/html"}}}) {
    json avec_chemin = regle;
    avec_chemin["chemin"] = "/v1/renouveler";
    // regles replaces the rules on each pass, so only the current answer applies to
    // /v1/renouveler.
    double_.regles(json::array({avec_chemin}));
    // A fresh Partage on each pass makes each case start and resume anew.
    Partage nouveau;
    const auto r = test::appeler(nouveau, application, "compte_etat");
    ASSERT_TRUE(r.reponse);
    const json etat = json::parse(r.reponse->json);
    EXPECT_EQ(etat["hors_ligne"], true) << regle;
    EXPECT_EQ(etat["compte"]["pseudo"], "Alix");
    EXPECT_TRUE(lire_jeton());
  }
}

TEST_F(CommandesSession, une_session_refusee_efface_jeton_et_compte) {
  session_gardee();
  // A 401 with code session_expiree is a refusal: the service's message reaches the page, and both
  // the token and compte.json are erased.
  double_.regles(json::array(
      {{{"chemin", "/v1/renouveler"},
        {"statut", 401},
        {"corps", R"({"erreur":{"code":"session_expiree","message":"Reconnecte-toi."}})"}}}));
  EXPECT_EQ(
      appeler("compte_etat").json,
      R"({"actif":true,"connecte":false,"hors_ligne":false,"compte":null,"message":"Reconnecte-toi."})");
  EXPECT_EQ(lire_jeton(), std::nullopt);
  EXPECT_FALSE(fs::exists(fichier_compte()));
  // The log names the refusal code, not the service's message.
  EXPECT_NE(journal().find("] compte : session refusee (session_expiree)\n"), std::string::npos);

  // The next start finds no token and sends nothing.
  const auto avant = double_.requetes().size();
  Partage redemarre;
  const auto r = test::appeler(redemarre, application, "compte_etat");
  ASSERT_TRUE(r.reponse);
  // The refusal message is not carried over: a new start shows none and, with no token, sends
  // nothing.
  EXPECT_EQ(json::parse(r.reponse->json)["message"], nullptr);
  EXPECT_EQ(double_.requetes().size(), avant);
}

TEST_F(CommandesSession, un_renouvellement_vide_est_seulement_journalise) {
  session_gardee();
  const auto jeton = lire_jeton();
  // A 200 with an empty body on renewal cannot be read as a session.
  double_.regles(json::array({{{"chemin", "/v1/renouveler"}, {"statut", 200}, {"corps", ""}}}));
  // The unreadable reply leaves the player disconnected but, unlike a refusal, erases neither the
  // token nor compte.json; only the log records it, with message_serveur.
  EXPECT_EQ(valeur("compte_etat")["connecte"], false);
  EXPECT_NE(journal().find(std::string("] compte : reponse de session illisible (") +
                           message_serveur + ")\n"),
            std::string::npos);
  EXPECT_EQ(lire_jeton(), jeton);
  EXPECT_TRUE(fs::exists(fichier_compte()));
}

TEST_F(CommandesSession, deconnexion_refusee_pendant_une_partie) {
  ASSERT_TRUE(appeler("compte_connecter", connexion).succes);
  // With a game in progress, compte_deconnecter fails with a JSON string message and leaves the
  // session, token and file untouched, sending no /v1/deconnexion.
  partage.en_jeu->store(true);
  const auto r = appeler("compte_deconnecter");
  EXPECT_FALSE(r.succes);
  EXPECT_EQ(r.json, "\"Quitte la partie avant de te déconnecter.\"");
  EXPECT_TRUE(partage.session.verrouiller()->session);
  EXPECT_TRUE(lire_jeton());
  EXPECT_TRUE(fs::exists(fichier_compte()));
  EXPECT_EQ(nombre_requetes("/v1/deconnexion"), 0u);
}

TEST_F(CommandesSession, deconnexion_previent_le_service_et_vide_tout) {
  ASSERT_TRUE(appeler("compte_connecter", connexion).succes);
  // The renewal token is copied before sign-out, because sign-out clears the session that holds
  // it.
  const std::string renouvellement = partage.session.verrouiller()->session->renouvellement;
  // A leftover message is set so the test can show that sign-out clears it: the returned state has
  // message null.
  partage.session.verrouiller()->message = "ancien";
  EXPECT_EQ(appeler("compte_deconnecter").json,
            R"({"actif":true,"connecte":false,"hors_ligne":false,"compte":null,"message":null})");
  const json requetes = double_.requetes();
  EXPECT_EQ(requetes.back()["chemin"], "/v1/deconnexion");
  // Sign-out posts the same renewal token to /v1/deconnexion before clearing the token and
  // compte.json.
  EXPECT_EQ(requetes.back()["corps"], json({{"renouvellement", renouvellement}}).dump());
  EXPECT_EQ(lire_jeton(), std::nullopt);
  EXPECT_FALSE(fs::exists(fichier_compte()));
  EXPECT_NE(journal().find("] compte : deconnecte\n"), std::string::npos);
  // The service revoked the token.
  Partage autre;
  // Storing the old token again and starting anew gets the expired-session message, so the token
  // no longer resumes a session.
  enregistrer_jeton(renouvellement);
  EXPECT_EQ(json::parse(test::appeler(autre, application, "compte_etat").reponse->json)["message"],
            "Ta session a expiré : reconnecte-toi.");
}

TEST_F(CommandesSession, deconnexion_locale_meme_sans_session_ou_sans_service) {
  // Without a session: the leftovers go, nothing is sent.
  enregistrer_jeton("reste");
  ecrire_compte_local(Compte{1, "Alix", "", ""});
  partage.session.verrouiller()->compte_hors_ligne = Compte{1, "Alix", "", ""};
  // Sign-out clears all three and sends nothing, since there is no session to revoke.
  EXPECT_EQ(valeur("compte_deconnecter")["connecte"], false);
  EXPECT_TRUE(double_.requetes().empty());
  EXPECT_EQ(lire_jeton(), std::nullopt);
  EXPECT_FALSE(fs::exists(fichier_compte()));
  EXPECT_FALSE(partage.session.verrouiller()->compte_hors_ligne);

  // With a session whose sign-out request fails.
  ASSERT_TRUE(appeler("compte_connecter", connexion).succes);
  // After a real sign-in the address is closed, so the sign-out request fails.
  definir_env("VORNAL_API", adresse_fermee());
  const json etat = valeur("compte_deconnecter");
  // The failed request still ends the session and removes the token; actif stays true because
  // VORNAL_API is still set.
  EXPECT_EQ(etat["actif"], true);
  EXPECT_EQ(etat["connecte"], false);
  EXPECT_FALSE(partage.session.verrouiller()->session);
  EXPECT_EQ(lire_jeton(), std::nullopt);
}

// Signed out while the keyring is locked and the service fails without
// revoking anything: the token stays in the keyring, yet no later start
// resumes it, even once the keyring is unlocked. The player is told once;
// the next start removes the token, and a new sign-in works as before.
TEST_F(CommandesSession, une_deconnexion_tient_meme_quand_le_trousseau_garde_le_jeton) {
  session_gardee();
  ASSERT_TRUE(appeler("compte_etat").succes);
  ASSERT_TRUE(partage.session.verrouiller()->session);
  // A 500 on /v1/deconnexion means the service revokes nothing.
  double_.regles(json::array({{{"chemin", "/v1/deconnexion"}, {"statut", 500}, {"corps", ""}}}));
  // With the keyring locked, the token cannot be removed during sign-out.
  ASSERT_TRUE(test::verrouiller_trousseau());
  const json etat = valeur("compte_deconnecter");
  EXPECT_EQ(etat["connecte"], false);
  // The returned state carries message_jeton_garde once, and the shared state keeps no copy of it.
  EXPECT_EQ(etat["message"], std::string(message_jeton_garde));
  EXPECT_FALSE(fs::exists(fichier_compte()));
  EXPECT_FALSE(partage.session.verrouiller()->message) << "told once, not kept";
  ASSERT_TRUE(test::deverrouiller_trousseau());
  ASSERT_TRUE(lire_jeton()) << "the keyring kept the token";

  // The next start: nothing resumed, nothing sent, the token removed.
  const auto avant = nombre_requetes("/v1/renouveler");
  Partage redemarre;
  const auto r = test::appeler(redemarre, application, "compte_etat");
  ASSERT_TRUE(r.reponse);
  EXPECT_EQ(r.reponse->json,
            R"({"actif":true,"connecte":false,"hors_ligne":false,"compte":null,"message":null})");
  EXPECT_EQ(nombre_requetes("/v1/renouveler"), avant);
  EXPECT_EQ(lire_jeton(), std::nullopt);

  // A fresh remembered sign-in is resumed again at the start after it.
  session_gardee();
  Partage ensuite;
  const auto repris = test::appeler(ensuite, application, "compte_etat");
  ASSERT_TRUE(repris.reponse);
  EXPECT_EQ(json::parse(repris.reponse->json)["connecte"], true);
}

// While the keyring stays locked, each start tries the removal again and
// resumes nothing.
TEST_F(CommandesSession, tant_que_le_trousseau_garde_le_jeton_rien_n_est_repris) {
  session_gardee();
  ASSERT_TRUE(test::verrouiller_trousseau());
  // Signing out with the keyring locked returns message_jeton_garde.
  EXPECT_EQ(valeur("compte_deconnecter")["message"], std::string(message_jeton_garde));
  // Two starts while still locked both report connecte false.
  for (int demarrage = 0; demarrage < 2; ++demarrage) {
    Partage redemarre;
    const auto r = test::appeler(redemarre, application, "compte_etat");
    ASSERT_TRUE(r.reponse);
    EXPECT_EQ(json::parse(r.reponse->json)["connecte"], false);
  }
  ASSERT_TRUE(test::deverrouiller_trousseau());
  EXPECT_TRUE(lire_jeton()) << "still there: nothing removed it while locked";
  Partage enfin;
  // The first start after unlocking removes the stored token.
  const auto r = test::appeler(enfin, application, "compte_etat");
  ASSERT_TRUE(r.reponse);
  EXPECT_EQ(json::parse(r.reponse->json)["connecte"], false);
  EXPECT_EQ(lire_jeton(), std::nullopt);
  // Zero over the whole test: session_gardee signs in through /v1/connexion, and no start ever
  // renewed the kept token.
  EXPECT_EQ(nombre_requetes("/v1/renouveler"), 0u);
}

// A pseudo from the service that would forge a log line: the log gets it
// escaped on its own line, the page and compte.json the true value.
TEST_F(CommandesSession, un_pseudo_hostile_ne_fait_qu_une_ligne_du_journal) {
  // The pseudo carries a line feed, a carriage return and a line that mimics a log entry.
  const std::string pseudo = "Al\nix\r\n[1797480760] compte : deconnecte";
  double_.creer_compte(pseudo, "faux@exemple.fr", "motdepasse1");
  const json etat =
      valeur("compte_connecter",
             {{"email", "faux@exemple.fr"}, {"mot_de_passe", "motdepasse1"}, {"rester", true}});
  // The page and compte.json keep the pseudo exactly as the service sent it.
  EXPECT_EQ(etat["compte"]["pseudo"], pseudo);
  EXPECT_EQ(lire_compte_local()->pseudo, pseudo);
  const std::string texte = journal();
  // In the log, the control characters appear as the literal escapes backslash-n and backslash-r,
  // so the whole sign-in stays on one line.
  EXPECT_NE(texte.find("] compte : connecte (Al\\nix\\r\\n[1797480760] compte : deconnecte)\n"),
            std::string::npos)
      << texte;
  // No log line begins with the mimicked entry.
  EXPECT_EQ(texte.find("\n[1797480760]"), std::string::npos) << texte;
}

TEST_F(CommandesSession, ni_jeton_ni_mot_de_passe_dans_le_journal) {
  ASSERT_TRUE(appeler("compte_connecter", connexion).succes);
  // The first renewal token and the access token come from the sign-in; the restart then rotates
  // the renewal token into second.
  const std::string premier = partage.session.verrouiller()->session->renouvellement;
  const std::string acces = partage.session.verrouiller()->session->acces;
  Partage redemarre;
  ASSERT_TRUE(test::appeler(redemarre, application, "compte_etat").reponse->succes);
  const std::string second = redemarre.session.verrouiller()->session->renouvellement;
  ASSERT_TRUE(test::appeler(redemarre, application, "compte_deconnecter").reponse->succes);
  double_.regles(
      json::array({{{"chemin", "/v1/renouveler"},
                    {"statut", 401},
                    {"corps", R"({"erreur":{"code":"session_expiree","message":"Non."}})"}}}));
  // A refused token stored by hand exercises the log line written for a 401 refusal.
  enregistrer_jeton("jeton-refuse-123");
  Partage encore;
  test::appeler(encore, application, "compte_etat");

  const std::string texte = journal();
  // The sign-in line is present, so the log was written at all.
  EXPECT_NE(texte.find("compte : connecte (Alix)"), std::string::npos);
  for (const std::string& secret :
       {premier, second, acces, std::string("motdepasse1"), std::string("jeton-refuse-123")})
    EXPECT_EQ(texte.find(secret), std::string::npos) << secret;
}

}  // namespace
}  // namespace vornal
