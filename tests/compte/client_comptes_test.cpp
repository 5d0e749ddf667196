#include "compte/client_comptes.hpp"

#include <gtest/gtest.h>

#include "json/ecriture.hpp"
#include "outils/double_comptes.hpp"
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

std::string texte(const ResultatCompte<json>& r) {
  return r ? "valeur " + vj::texte_compact(*r)
           : "erreur " + vj::texte_compact(erreur_vers_json(r.error()));
}

std::string erreur(const std::string& code, const std::string& message, const char* champ = nullptr,
                   const char* email = nullptr) {
  ErreurCommande e{code, message, std::nullopt, std::nullopt};
  if (champ) e.champ = champ;
  if (email) e.email = email;
  return "erreur " + vj::texte_compact(erreur_vers_json(e));
}

TEST(LireReponseComptes, suit_l_ordre_des_regles) {
  const std::string serveur = erreur("serveur", message_serveur);
  const std::string profond = std::string(128, '[') + std::string(128, ']');
  const std::string presque = std::string(127, '[') + std::string(127, ']');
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
  };
  for (const auto& c : cas) {
    EXPECT_EQ(texte(lire_reponse_comptes(c.statut, c.corps)), c.attendu)
        << c.statut << " " << c.corps;
  }
}

TEST(EncoderFormulaire, suit_la_serialisation_application_x_www_form_urlencoded) {
  EXPECT_EQ(encoder_formulaire({}), "");
  EXPECT_EQ(encoder_formulaire({{"valeur", "Alix Bo & co"}}), "valeur=Alix+Bo+%26+co");
  EXPECT_EQ(encoder_formulaire({{"a", "*-._~+=/é"}, {"b c", ""}}), "a=*-._%7E%2B%3D%2F%C3%A9&b+c=");
}

class ClientComptes : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(double_.pret()); }
  test::DoubleComptes double_;
};

TEST_F(ClientComptes, poste_un_corps_compact_aux_cles_triees) {
  json corps = json::object();
  corps["rester_connecte"] = true;
  corps["mot_de_passe"] = "mdp secret";
  corps["email"] = "alix@exemple.fr";
  corps["appareil"] = "Launcher Windows";
  const auto r = requete_comptes_post(double_.adresse(), "/v1/connexion", corps);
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
  EXPECT_EQ(requetes[0]["agent"], "Vornal/0.1.5");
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
  EXPECT_EQ(requetes[0]["brut"], "/v1/pseudo?valeur=Alix+Bo%26co");
  EXPECT_EQ(requetes[0]["corps"], "");
  EXPECT_EQ(requetes[1]["brut"], "/v1/infos");
  EXPECT_EQ(requetes[1]["agent"], "Vornal/0.1.5");
}

TEST_F(ClientComptes, une_reponse_vide_donne_null) {
  double_.regles(json::array({{{"chemin", "/v1/infos"}, {"statut", 200}, {"corps", ""}},
                              {{"chemin", "/v1/pseudo"}, {"statut", 204}, {"corps", ""}}}));
  EXPECT_EQ(texte(requete_comptes_get(double_.adresse(), "/v1/infos", {})), "valeur null");
  EXPECT_EQ(texte(requete_comptes_get(double_.adresse(), "/v1/pseudo", {{"valeur", "x"}})),
            "valeur null");
}

TEST_F(ClientComptes, les_pannes_de_transport_donnent_reseau) {
  const DelaisComptes court{std::chrono::milliseconds(2000), std::chrono::milliseconds(300)};
  double_.regles(json::array(
      {{{"chemin", "/v1/infos"}, {"mode", "muet"}},
       {{"chemin", "/v1/pseudo"}, {"mode", "coupe"}, {"corps", R"({"disponible":true})"}}}));
  EXPECT_EQ(requete_comptes_get(double_.adresse(), "/v1/infos", {}, court).error().code, "reseau");
  EXPECT_EQ(requete_comptes_get(double_.adresse(), "/v1/pseudo", {{"valeur", "x"}}).error().code,
            "reseau");
  EXPECT_EQ(requete_comptes_post("https:", "/v1/connexion", json::object()).error().code, "reseau");
  EXPECT_EQ(requete_comptes_post("pas une adresse", "/v1/connexion", json::object()).error().code,
            "reseau");
  EXPECT_EQ(requete_comptes_post("ftp://127.0.0.1:1", "/v1/connexion", json::object()).error().code,
            "reseau");

  test::ServeurPython ferme;
  ASSERT_EQ(ferme.demarrer("comptes.py", {}), "");
  const std::string adresse = ferme.adresse();
  ferme.arreter();
  EXPECT_EQ(requete_comptes_get(adresse, "/v1/infos", {}).error().code, "reseau");
}

}  // namespace
}  // namespace vornal
