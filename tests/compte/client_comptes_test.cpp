/*
 * Tests the accounts HTTP client. lire_reponse_comptes turns a status and a body into either a
 * JSON value or an ErreurCommande, encoder_formulaire builds form-encoded strings, and
 * requete_comptes_get and requete_comptes_post send requests to DoubleComptes doubles that record
 * the method, raw target, body, type, agent and scheme of each request. The helpers texte and
 * erreur reduce results to "valeur …" or "erreur …" strings, so a whole table of cases compares as
 * text. Later tests cover transport failures reported as code "reseau" with the client's own text
 * in cause, connect and size bounds, proxy variables, and which redirects a request carrying a
 * secret may follow.
 */
#include "compte/client_comptes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "base/version.hpp"
#include "json/ecriture.hpp"
#include "outils/autorite_test.hpp"
#include "outils/bac_a_sable.hpp"
#include "outils/double_comptes.hpp"
#include "outils/ecoute_pleine.hpp"
#include "outils/serveur_python.hpp"

namespace vornal {
namespace {

using nlohmann::json;
namespace vj = vornal::json;

struct CasReponse {
  long statut;
  std::string corps;
  std::string attendu;  // the value's compact text, or the error object's
};

// Success prints the compact value; failure prints the error in the same JSON form the page gets.
std::string texte(const ResultatCompte<json>& r) {
  return r ? "valeur " + vj::texte_compact(*r)
           : "erreur " + vj::texte_compact(erreur_vers_json(r.error()));
}

// Builds the expected error text; champ and email are set only when given, so absent ones stay out
// of the JSON.
std::string erreur(const std::string& code, const std::string& message, const char* champ = nullptr,
                   const char* email = nullptr) {
  ErreurCommande e{code, message, std::nullopt, std::nullopt};
  if (champ) e.champ = champ;
  if (email) e.email = email;
  return "erreur " + vj::texte_compact(erreur_vers_json(e));
}

TEST(LireReponseComptes, suit_l_ordre_des_regles) {
  const std::string serveur = erreur("serveur", message_serveur);
  // 128 nested arrays are refused and 127 accepted, which places the depth limit between the two.
  const std::string profond = std::string(128, '[') + std::string(128, ']');
  const std::string presque = std::string(127, '[') + std::string(127, ']');
  const std::string session =
      R"({"compte":{"id":1,"pseudo":"Alix","email":"a@b.fr","role":"joueur"},"acces":"a","renouvellement":"r",)"
      R"("expire_dans":900})";
  // 2xx replies give a value (an empty body gives null) and others give an error; text that is not
  // exactly one JSON value gives the generic serveur error. Only a string code, message, champ or
  // email is kept from an erreur object, and without a string message the generic error is used. A
  // body of exactly taille_reponse_comptes_max bytes (max-2 spaces plus "{}") is read, while one
  // more byte is refused.
  const std::vector<CasReponse> cas = {
      {200, "", "valeur null"},
      {204, "", "valeur null"},
      {200, " {\"b\":1,\"a\":[true]} \n", "valeur {\"a\":[true],\"b\":1}"},
      {299, "\"texte\"", "valeur \"texte\""},
      {200, "bonjour", serveur},
      {200, "{} x", serveur},
      {200, profond, serveur},
      {200, presque, "valeur " + presque},
      {500, "", serveur},
      {500, "<html><body>Erreur</body></html>", serveur},
      {400, R"({"erreur":{"message":"Adresse invalide.","champ":"email"}})",
       erreur("serveur", "Adresse invalide.", "email")},
      {409, R"({"erreur":{"code":42,"message":"Pris.","champ":7}})", erreur("serveur", "Pris.")},
      {401, R"({"erreur":{"code":"session_expiree"}})", serveur},
      {403, R"([{"erreur":{"message":"x"}}])", serveur},
      {400, R"({"erreur":{}})", serveur},
      {400, R"({"erreur":"Refuse."})", serveur},
      {400, R"({"erreur":{"message":null}})", serveur},
      {300, R"({"erreur":{"message":"Ailleurs."}})", erreur("serveur", "Ailleurs.")},
      {429, R"({"erreur":{"code":"trop_de_demandes","message":"Doucement.","autre":1}})",
       erreur("trop_de_demandes", "Doucement.")},
      {403,
       R"({"erreur":{"code":"email_non_verifie","message":"Confirme.","champ":"email","email":"a@b.fr"}})",
       erreur("email_non_verifie", "Confirme.", "email", "a@b.fr")},
      // A repeated key keeps its last value in a reply read as a free value.
      {401, R"({"erreur":{"message":"un","message":"deux"}})", erreur("serveur", "deux")},
      // A NUL ends nothing: what follows it is part of the reply.
      {200, session + std::string(1, '\0') + "<html>panne</html>", serveur},
      {200, std::string("[1]\0]", 5), serveur},
      {200, std::string("[1]\0", 4), serveur},
      {400, R"({"erreur":{"message":"Non."}})" + std::string(1, '\0'), serveur},
      // Up to 1 MiB a reply is read; past it, it is not one.
      {200, std::string(taille_reponse_comptes_max - 2, ' ') + "{}", "valeur {}"},
      {200, std::string(taille_reponse_comptes_max - 1, ' ') + "{}", serveur},
  };
  for (const auto& c : cas) {
    // The failure output shows at most 200 characters of the body, since some bodies are 1 MiB
    // long.
    EXPECT_EQ(texte(lire_reponse_comptes(c.statut, c.corps)), c.attendu)
        << c.statut << " " << c.corps.substr(0, 200);
  }
}

TEST(EncoderFormulaire, suit_la_serialisation_application_x_www_form_urlencoded) {
  EXPECT_EQ(encoder_formulaire({}), "");
  // Spaces become "+" and "&" is percent-encoded; an empty map gives an empty string.
  EXPECT_EQ(encoder_formulaire({{"valeur", "Alix Bo & co"}}), "valeur=Alix+Bo+%26+co");
  // "*", "-", "." and "_" stay as they are, while "~" and non-ASCII are encoded; keys are encoded
  // too, and an empty value leaves "b+c=".
  EXPECT_EQ(encoder_formulaire({{"a", "*-._~+=/é"}, {"b c", ""}}), "a=*-._%7E%2B%3D%2F%C3%A9&b+c=");
}

class ClientComptes : public ::testing::Test {
 protected:
  // Each test needs the double started and listening.
  void SetUp() override { ASSERT_TRUE(double_.pret()); }
  test::DoubleComptes double_;
};

TEST_F(ClientComptes, poste_un_corps_compact_aux_cles_triees) {
  json corps = json::object();
  // Keys are inserted out of order; the sent body is compact with its keys sorted.
  corps["rester_connecte"] = true;
  corps["mot_de_passe"] = "mdp secret";
  corps["email"] = "alix@exemple.fr";
  corps["appareil"] = "Launcher Windows";
  const auto r = requete_comptes_post(double_.adresse(), "/v1/connexion", corps);
  // The double has no account here, so the wrong credentials come back as code identifiants on the
  // field mot_de_passe.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, "identifiants");
  EXPECT_EQ(r.error().champ, "mot_de_passe");
  const json requetes = double_.requetes();
  ASSERT_EQ(requetes.size(), 1u);
  EXPECT_EQ(requetes[0]["methode"], "POST");
  EXPECT_EQ(requetes[0]["brut"], "/v1/connexion");
  EXPECT_EQ(
      requetes[0]["corps"],
      R"({"appareil":"Launcher Windows","email":"alix@exemple.fr","mot_de_passe":"mdp secret","rester_connecte":true})");
  EXPECT_EQ(requetes[0]["type"], "application/json");
  // The agent is "Vornal/" followed by version_lanceur.
  EXPECT_EQ(requetes[0]["agent"], std::string("Vornal/") + version_lanceur);
}

TEST_F(ClientComptes, encode_la_requete_get_et_n_ajoute_rien_sans_paires) {
  const auto pseudo =
      requete_comptes_get(double_.adresse(), "/v1/pseudo", {{"valeur", "Alix Bo&co"}});
  ASSERT_TRUE(pseudo);
  EXPECT_TRUE((*pseudo)["disponible"].get<bool>());
  const auto infos = requete_comptes_get(double_.adresse(), "/v1/infos", {});
  ASSERT_TRUE(infos);
  EXPECT_TRUE(infos->contains("conditions_version"));
  const json requetes = double_.requetes();
  ASSERT_EQ(requetes.size(), 2u);
  // The query is appended only when there are pairs, and a GET carries no body.
  EXPECT_EQ(requetes[0]["brut"], "/v1/pseudo?valeur=Alix+Bo%26co");
  EXPECT_EQ(requetes[0]["corps"], "");
  EXPECT_EQ(requetes[1]["brut"], "/v1/infos");
  EXPECT_EQ(requetes[1]["agent"], std::string("Vornal/") + version_lanceur);
}

TEST_F(ClientComptes, une_reponse_vide_donne_null) {
  double_.regles(json::array({{{"chemin", "/v1/infos"}, {"statut", 200}, {"corps", ""}},
                              {{"chemin", "/v1/pseudo"}, {"statut", 204}, {"corps", ""}}}));
  // A 200 and a 204 with empty bodies both give null.
  EXPECT_EQ(texte(requete_comptes_get(double_.adresse(), "/v1/infos", {})), "valeur null");
  EXPECT_EQ(texte(requete_comptes_get(double_.adresse(), "/v1/pseudo", {{"valeur", "x"}})),
            "valeur null");
}

TEST_F(ClientComptes, les_pannes_de_transport_donnent_reseau) {
  // A 2000 ms connect bound and a 300 ms bound on the whole exchange, so the silent double is
  // abandoned at 300 ms.
  const DelaisComptes court{std::chrono::milliseconds(2000), std::chrono::milliseconds(300)};
  double_.regles(json::array(
      {{{"chemin", "/v1/infos"}, {"mode", "muet"}},
       {{"chemin", "/v1/pseudo"}, {"mode", "coupe"}, {"corps", R"({"disponible":true})"}}}));
  EXPECT_EQ(requete_comptes_get(double_.adresse(), "/v1/infos", {}, court).error().code, "reseau");
  EXPECT_EQ(requete_comptes_get(double_.adresse(), "/v1/pseudo", {{"valeur", "x"}}).error().code,
            "reseau");
  // Addresses with no host, no scheme or an unsupported scheme all fail as reseau too.
  EXPECT_EQ(requete_comptes_post("https:", "/v1/connexion", json::object()).error().code, "reseau");
  EXPECT_EQ(requete_comptes_post("pas une adresse", "/v1/connexion", json::object()).error().code,
            "reseau");
  EXPECT_EQ(requete_comptes_post("ftp://127.0.0.1:1", "/v1/connexion", json::object()).error().code,
            "reseau");

  test::ServeurPython ferme;
  ASSERT_EQ(ferme.demarrer("comptes.py", {}), "");
  const std::string adresse = ferme.adresse();
  // The double is stopped, so its former address refuses connections.
  ferme.arreter();
  const auto refuse = requete_comptes_get(adresse, "/v1/infos", {});
  EXPECT_EQ(refuse.error().code, "reseau");
  // The client's own text stays with the error, for the log, not for the page.
  EXPECT_TRUE(refuse.error().cause.starts_with("Failed to connect to 127.0.0.1 port"))
      << refuse.error().cause;
  // The error's JSON form has only two members, so cause never reaches the page.
  EXPECT_EQ(erreur_vers_json(refuse.error()).size(), 2u);
}

// A connect nobody answers ends at the client's connect bound, well before
// the whole exchange's.
TEST_F(ClientComptes, borne_la_connexion_a_son_delai) {
  // EcoutePleine gives a port whose connects go unanswered.
  test::EcoutePleine ecoute;
  ASSERT_TRUE(ecoute.ok());
  // A 200 ms connect bound against a 20 s total, so the cause must say the connect timed out.
  const DelaisComptes delais{std::chrono::milliseconds(200), std::chrono::milliseconds(20000)};
  const auto r = requete_comptes_get("http://127.0.0.1:" + std::to_string(ecoute.port()),
                                     "/v1/infos", {}, delais);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, "reseau");
  EXPECT_TRUE(r.error().cause.starts_with("Failed to connect to 127.0.0.1")) << r.error().cause;
  EXPECT_NE(r.error().cause.find("Timeout was reached"), std::string::npos) << r.error().cause;
}

// A reply past 1 MiB is not read further: an endless one ends at the bound
// at once instead of at the 20 s limit.
TEST_F(ClientComptes, une_reponse_de_plus_d_un_mio_est_illisible) {
  double_.regles(json::array(
      {{{"chemin", "/v1/infos"}, {"mode", "sans_fin"}},
       {{"chemin", "/v1/pseudo"}, {"statut", 200}, {"corps", std::string(2u << 20, ' ') + "{}"}}}));
  EXPECT_EQ(texte(requete_comptes_get(double_.adresse(), "/v1/infos", {})),
            erreur("serveur", message_serveur));
  EXPECT_EQ(texte(requete_comptes_get(double_.adresse(), "/v1/pseudo", {{"valeur", "x"}})),
            erreur("serveur", message_serveur));
}

class ClientComptesEnvironnement : public test::BacASable {
 protected:
  void SetUp() override {
    BacASable::SetUp();
    // Every proxy variable is unset first, so the environment of the test run cannot route
    // requests.
    for (const char* nom : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "NO_PROXY",
                            "no_proxy", "ALL_PROXY", "all_proxy"})
      definir_env(nom, std::nullopt);
  }
};

// The same proxy rule as the update client: the upper-case HTTP_PROXY
// counts for plain http when the lower-case one is unset, NO_PROXY still
// naming exceptions. The double answers a proxied request as its own.
TEST_F(ClientComptesEnvironnement, prend_http_proxy_en_majuscules) {
  test::DoubleComptes mandataire;
  ASSERT_TRUE(mandataire.pret());
  const std::string mort = "http://127.0.0.1:1";
  // Proxied cases target a .invalid host that only the proxy double can answer, and the proxy sees
  // the absolute URL as its raw target.
  const struct {
    const char* nom;
    std::optional<std::string> minuscules, majuscules, exception;
    bool par_le_mandataire;
  } cas[] = {
      {"majuscules_seules", std::nullopt, mandataire.adresse(), std::nullopt, true},
      {"minuscules_d_abord", mandataire.adresse(), mort, std::nullopt, true},
      {"exception_no_proxy", std::nullopt, mort, "127.0.0.1", false},
  };
  for (const auto& [nom, minuscules, majuscules, exception, par_le_mandataire] : cas) {
    SCOPED_TRACE(nom);
    definir_env("http_proxy", minuscules);
    definir_env("HTTP_PROXY", majuscules);
    definir_env("NO_PROXY", exception);
    const std::string base =
        par_le_mandataire ? "http://comptes.vornal.invalid" : mandataire.adresse();
    const auto r = requete_comptes_get(base, "/v1/infos", {});
    EXPECT_TRUE(r) << erreur_vers_json(r.error()).dump() << " " << r.error().cause;
    const json requetes = mandataire.requetes();
    ASSERT_FALSE(requetes.empty());
    EXPECT_EQ(requetes.back()["brut"], par_le_mandataire ? base + "/v1/infos" : "/v1/infos");
  }
}

// Begun on https, a request never goes on over http: the password of a
// sign-in redirected to an http address is not sent there. Redirects that
// stay on https are still followed.
TEST_F(ClientComptesEnvironnement, ne_quitte_pas_https_pour_http_sur_une_redirection) {
  test::AutoriteTest autorite;
  // An empty string means the test authority is trusted; otherwise the test is skipped with the
  // reason.
  if (const std::string pourquoi =
          test::faire_confiance_a_une_autorite_de_test(racine / "tls", autorite);
      !pourquoi.empty())
    GTEST_SKIP() << pourquoi;
  test::DoubleComptes clair;
  // securise serves https with the authority's options, while clair serves plain http.
  test::DoubleComptes securise(autorite.options());
  ASSERT_TRUE(clair.pret() && securise.pret());
  clair.creer_compte("Alix", "alix@exemple.fr", "motdepasse1");
  // The sign-in is redirected to http, and infos is redirected within https to /v1/pseudo.
  securise.regles(json::array({{{"chemin", "/v1/connexion"},
                                {"mode", "rediriger"},
                                {"vers", clair.adresse() + "/v1/connexion"}},
                               {{"chemin", "/v1/infos"},
                                {"mode", "rediriger"},
                                {"vers", securise.adresse() + "/v1/pseudo?valeur=Alix"}}}));
  const json corps = {{"appareil", "Launcher Windows"},
                      {"email", "alix@exemple.fr"},
                      {"mot_de_passe", "motdepasse1"},
                      {"rester_connecte", false}};
  const auto connexion = requete_comptes_post(securise.adresse(), "/v1/connexion", corps);
  ASSERT_FALSE(connexion);
  EXPECT_EQ(connexion.error().code, "reseau");
  // Refused with reseau, and the http double received nothing, the password included.
  EXPECT_TRUE(clair.requetes().empty()) << clair.requetes();

  const auto suivie = requete_comptes_get(securise.adresse(), "/v1/infos", {});
  ASSERT_TRUE(suivie) << suivie.error().cause;
  // The https-to-https redirect was followed: the reply is /v1/pseudo's.
  EXPECT_TRUE(suivie->contains("disponible")) << *suivie;
}

// A sign-in's body, with its password.
json corps_connexion() {
  return {{"appareil", "Launcher Windows"},
          {"email", "alix@exemple.fr"},
          {"mot_de_passe", "motdepasse1"},
          {"rester_connecte", false}};
}

struct RequeteSecrete {
  const char* chemin;
  json corps;
};

// One request for each secret a body carries: a password, a token, a code.
std::vector<RequeteSecrete> requetes_secretes() {
  // Each body carries one kind of secret: a password, a renewal token, or a verification code.
  return {
      {"/v1/connexion", corps_connexion()},
      {"/v1/renouveler", {{"renouvellement", "jeton"}}},
      {"/v1/verification", {{"code", "123456"}, {"email", "alix@exemple.fr"}}},
  };
}

// The scheme is part of the origin: a secret redirected from https to http
// on the same host and port (a server that answers both there) is not sent
// again, in clear or at all.
TEST_F(ClientComptesEnvironnement, un_secret_ne_suit_pas_une_redirection_vers_http_au_meme_port) {
  test::AutoriteTest autorite;
  if (const std::string pourquoi =
          test::faire_confiance_a_une_autorite_de_test(racine / "tls", autorite);
      !pourquoi.empty())
    GTEST_SKIP() << pourquoi;
  std::vector<std::string> options = autorite.options();
  // The double also answers plain http on the same port.
  options.push_back("--aussi-en-clair");
  test::DoubleComptes service(options);
  ASSERT_TRUE(service.pret());
  service.creer_compte("Alix", "alix@exemple.fr", "motdepasse1");
  ASSERT_TRUE(service.adresse().starts_with("https://")) << service.adresse();
  // substr(5) drops "https", so clair is the same host and port over http.
  const std::string clair = "http" + service.adresse().substr(5);
  for (const auto& [chemin, corps] : requetes_secretes()) {
    SCOPED_TRACE(chemin);
    // fois 1 limits the redirect to the first request on that path.
    service.regles(json::array({{{"chemin", chemin},
                                 {"fois", 1},
                                 {"mode", "rediriger"},
                                 {"statut", 307},
                                 {"vers", clair + chemin}}}));
    const auto avant = service.requetes().size();
    const auto r = requete_comptes_post(service.adresse(), chemin, corps);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, "reseau");
    const json requetes = service.requetes();
    // Exactly one request was recorded, the https one: the redirect was not followed.
    ASSERT_EQ(requetes.size(), avant + 1) << requetes;
    EXPECT_EQ(requetes.back()["schema"], "https") << requetes;
  }

  // The double does answer in clear on that port: the redirect alone stopped it.
  const auto en_clair = requete_comptes_get(clair, "/v1/infos", {});
  ASSERT_TRUE(en_clair) << en_clair.error().cause;
  EXPECT_EQ(service.requetes().back()["schema"], "http");
}

// A body with a password, a code or a token follows a redirect only to the
// same scheme, host and port: another port receives nothing. A redirect
// within the service is followed, the body sent again; a request without a
// secret still follows a redirect anywhere.
TEST_F(ClientComptesEnvironnement, un_secret_ne_suit_pas_une_redirection_vers_une_autre_origine) {
  test::DoubleComptes service;
  test::DoubleComptes ailleurs;
  ASSERT_TRUE(service.pret() && ailleurs.pret());
  service.creer_compte("Alix", "alix@exemple.fr", "motdepasse1");
  ailleurs.creer_compte("Alix", "alix@exemple.fr", "motdepasse1");
  const json connexion = corps_connexion();
  for (const auto& [chemin, corps] : requetes_secretes()) {
    SCOPED_TRACE(chemin);
    // Each secret request is refused for 307, 308 and 302 alike, and the other double never sees
    // it.
    for (const int statut : {307, 308, 302}) {
      service.regles(json::array({{{"chemin", chemin},
                                   {"mode", "rediriger"},
                                   {"statut", statut},
                                   {"vers", ailleurs.adresse() + chemin}}}));
      const auto r = requete_comptes_post(service.adresse(), chemin, corps);
      ASSERT_FALSE(r) << statut;
      EXPECT_EQ(r.error().code, "reseau");
      EXPECT_TRUE(ailleurs.requetes().empty()) << ailleurs.requetes();
    }
  }

  // Within the same origin: followed, the password sent again.
  service.regles(json::array({{{"chemin", "/v1/connexion"},
                               {"fois", 1},
                               {"mode", "rediriger"},
                               {"vers", service.adresse() + "/v1/connexion"}}}));
  const auto suivie = requete_comptes_post(service.adresse(), "/v1/connexion", connexion);
  ASSERT_TRUE(suivie) << suivie.error().cause;
  EXPECT_TRUE(suivie->contains("renouvellement"));

  // Nothing secret: another origin is fine.
  service.regles(json::array({{{"chemin", "/v1/infos"},
                               {"mode", "rediriger"},
                               {"vers", ailleurs.adresse() + "/v1/infos"}}}));
  EXPECT_TRUE(requete_comptes_get(service.adresse(), "/v1/infos", {}));
}

}  // namespace
}  // namespace vornal
