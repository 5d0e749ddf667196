/*
 * Tests the command dispatcher by calling each named command through test::appeler with the
 * fixture's shared state and recording application. Each test then checks the reply's success flag
 * and JSON text, or the effects left on the settings file, the shared flags and the recorded
 * helper calls. The fixture's helpers cover the three outcomes: appeler gives whether the name was
 * recognised plus an optional reply, erreur pulls out the error string, and reussit demands a
 * successful null reply. Tests that launch something first call installer_gestionnaire, then
 * gather its invocations with attendre_appels, sorting them so the checks do not depend on arrival
 * order.
 */
#include "commandes/commandes.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "commandes/etat_initial.hpp"
#include "json/ecriture.hpp"
#include "lanceur/reglages.hpp"
#include "outils/autre_utilisateur.hpp"
#include "outils/enregistreur.hpp"
#include "outils/gestionnaire.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::ecrire_fichier;
using test::lire_fichier;

class Commandes : public test::BacAGestionnaire {
 protected:
  // Every call in a test goes through the same partage and application, so state left by one
  // command is seen by the next; arguments default to an empty JSON object.
  test::ResultatAppel appeler(std::string nom, json arguments = json::object()) {
    return test::appeler(partage, application, std::move(nom), std::move(arguments));
  }
  // The text of a rejected call.
  std::string erreur(std::string nom, json arguments) {
    const auto r = appeler(std::move(nom), std::move(arguments));
    EXPECT_TRUE(r.reconnu);
    // A missing or successful reply yields a placeholder text, so a comparison with the expected
    // message fails visibly instead of dereferencing nothing; otherwise the reply JSON is parsed
    // as a JSON string.
    if (!r.reponse || r.reponse->succes) return "(pas d'erreur)";
    return json::parse(r.reponse->json).get<std::string>();
  }
  void reussit(std::string nom, json arguments) {
    const auto r = appeler(std::move(nom), std::move(arguments));
    // Asserted before dereferencing; a successful command of this kind answers the JSON literal
    // null.
    ASSERT_TRUE(r.reponse);
    EXPECT_TRUE(r.reponse->succes) << r.reponse->json;
    EXPECT_EQ(r.reponse->json, "null");
  }
  fs::path fichier_reglages() { return config / "Vornal" / "reglages.json"; }

  // Shared state passed to every command, so flags set here before a call (en_jeu, annulation) are
  // the ones the command reads or sets.
  Partage partage;
  test::ApplicationEnregistree application;
};

TEST_F(Commandes, ne_reconnait_que_les_noms_exacts) {
  // Matching is exact: another case, a trailing blank, an empty name or an extra suffix each leave
  // the call unrecognised, with no reply.
  for (const char* nom :
       {"Etat_initial", "etat_initial ", "", "choisir_dossier_", "ETAT_INITIAL"}) {
    EXPECT_FALSE(appeler(nom).reconnu) << nom;
  }
  EXPECT_EQ(texte_commande_inconnue("x"), "commande inconnue : x");
}

TEST_F(Commandes, etat_initial_repond_l_instantane) {
  // The flag is set before the call, and the reply must equal a snapshot built afterwards from the
  // same partage, so the reply reflects state at call time.
  partage.en_jeu->store(true);
  const auto r = appeler("etat_initial");
  ASSERT_TRUE(r.reponse && r.reponse->succes);
  EXPECT_EQ(r.reponse->json, etat_initial_vers_json(construire_etat_initial(partage)));
  EXPECT_TRUE(json::parse(r.reponse->json)["en_jeu"].get<bool>());
}

TEST_F(Commandes, annuler_leve_le_drapeau_sans_condition) {
  // No settings and no helper are needed: the call succeeds and only raises the cancel flag.
  reussit("annuler", json::object());
  EXPECT_TRUE(partage.annulation->load());
}

TEST_F(Commandes, ouvrir_demande_un_dossier_enregistre) {
  // With no saved game folder, even the launcher folder request is refused; argument checks report
  // a missing key and a wrong type with the received value.
  EXPECT_EQ(erreur("ouvrir", {{"quoi", "lanceur"}}), "Le jeu n'est pas encore installé.");
  EXPECT_EQ(erreur("ouvrir", json::object()), "commande ouvrir : argument quoi manquant");
  EXPECT_EQ(erreur("ouvrir", {{"quoi", 3}}),
            "commande ouvrir : argument quoi invalide : texte attendu, reçu 3");
}

// The value shown in the error is written only as far as it shows, without
// recursing: 100,000 levels deep is a clear error, not a stack overflow.
TEST_F(Commandes, un_argument_tres_imbrique_donne_l_erreur_d_argument) {
  // Built by moves only: copying the tree would recurse in the test itself.
  json profond = json::array();
  for (int i = 0; i < 100'000; ++i) {
    json tableau = json::array();
    tableau.push_back(std::move(profond));
    profond = std::move(tableau);
  }
  json arguments = json::object();
  arguments["url"] = std::move(profond);
  // The expected text holds 57 opening brackets then "...", so the echoed value is cut short
  // rather than written out level by level.
  EXPECT_EQ(erreur("ouvrir_lien", std::move(arguments)),
            "commande ouvrir_lien : argument url invalide : texte attendu, reçu " +
                std::string(57, '[') + "...");
  // A value that is not too deep is echoed in full as compact JSON.
  EXPECT_EQ(
      erreur("notes_vues", {{"build", {{"a", {1, "b"}}, {"c", json::object()}}}}),
      "commande notes_vues : argument build invalide : entier de 0 à 4294967295 attendu, reçu "
      R"({"a":[1,"b"],"c":{}})");
}

TEST_F(Commandes, ouvrir_choisit_le_dossier_selon_quoi) {
  installer_gestionnaire();
  const fs::path jeu = racine / "Mes jeux";
  fs::create_directories(jeu);
  // Saves the game folder with notes_vues at 0 and no account address.
  enregistrer_reglages({jeu.string(), 0, std::nullopt});

  // The logs folder does not exist yet, so the command reports its full path and records no helper
  // call.
  EXPECT_EQ(erreur("ouvrir", {{"quoi", "journaux"}}),
            "Le dossier " + (jeu / "serveur" / "logs").string() + " n'existe pas encore.");
  // Any other value of quoi, including another case, empty or unknown, opens the game folder
  // itself: four calls.
  for (const char* quoi : {"jeu", "JEU", "", "autre"}) reussit("ouvrir", {{"quoi", quoi}});
  fs::create_directories(jeu / "serveur" / "logs");
  reussit("ouvrir", {{"quoi", "journaux"}});
  reussit("ouvrir", {{"quoi", "lanceur"}});

  // Six calls expected: four for the game folder, one for the logs folder and one for the
  // launcher's config folder; the refused call adds none.
  auto appels = attendre_appels(6);
  ASSERT_EQ(appels.size(), 6u);
  std::vector<std::string> dossiers;
  for (const auto& a : appels) dossiers.push_back(a.at(0));
  std::sort(dossiers.begin(), dossiers.end());
  std::vector<std::string> attendus(4, jeu.string());
  attendus.push_back((jeu / "serveur" / "logs").string());
  attendus.push_back((config / "Vornal").string());
  std::sort(attendus.begin(), attendus.end());
  EXPECT_EQ(dossiers, attendus);
}

TEST_F(Commandes, ouvrir_lien_n_accepte_que_https) {
  // Refused before any launch (no helper is installed yet): the scheme must be lowercase https
  // followed by "//", and a double quote in the address is rejected.
  for (const char* refuse :
       {"HTTPS://x.fr", "http://x.fr", "https://x.fr/\"a", "https:/", "ftp://x", ""}) {
    EXPECT_EQ(erreur("ouvrir_lien", {{"url", refuse}}), "Lien refusé.") << refuse;
  }
  installer_gestionnaire();
  // The bare prefix is accepted, and a blank inside the address is kept.
  reussit("ouvrir_lien", {{"url", "https://"}});
  reussit("ouvrir_lien", {{"url", "https://exemple.fr/a b"}});
  auto appels = attendre_appels(2);
  ASSERT_EQ(appels.size(), 2u);
  std::vector<std::string> adresses{appels[0].at(0), appels[1].at(0)};
  std::sort(adresses.begin(), adresses.end());
  EXPECT_EQ(adresses, (std::vector<std::string>{"https://", "https://exemple.fr/a b"}));
  // The address reaches the helper as a single argument even when it contains a blank.
  EXPECT_EQ(appels[0].size(), 1u) << "one argument, blanks included";
}

TEST_F(Commandes, notes_vues_ne_fait_que_monter) {
  enregistrer_reglages({"/d", 5, "https://a"});
  // The raw bytes are kept so the next calls can be shown to leave the file untouched.
  const std::string avant = lire_fichier(fichier_reglages());
  reussit("notes_vues", {{"build", 5}});
  // An equal or lower build is accepted but writes nothing, so the file stays byte for byte the
  // same.
  reussit("notes_vues", {{"build", 2}});
  EXPECT_EQ(lire_fichier(fichier_reglages()), avant);
  // Only a higher build rewrites the file, and the other fields keep their saved values.
  reussit("notes_vues", {{"build", 9}});
  const Reglages r = lire_reglages();
  EXPECT_EQ(r.notes_vues, 9u);
  EXPECT_EQ(r.dossier, "/d");
  EXPECT_EQ(r.api_comptes, "https://a");
}

TEST_F(Commandes, notes_vues_sur_reglages_illisibles_repart_des_valeurs_par_defaut) {
  // A negative notes_vues makes the file unreadable as settings, so the command starts from
  // defaults and the saved folder is lost.
  ecrire_fichier(fichier_reglages(), R"({"dossier":"/d","notes_vues":-1})");
  reussit("notes_vues", {{"build", 1}});
  EXPECT_EQ(lire_fichier(fichier_reglages()), texte_reglages({std::nullopt, 1, std::nullopt}));
}

TEST_F(Commandes, notes_vues_refuse_un_build_hors_type) {
  // Rejected: a negative value, one past 4294967295, a fraction, a string, null, and 1e3, which is
  // refused although its value is whole.
  for (const json& build :
       {json(-1), json(4294967296), json(3.5), json("3"), json(nullptr), json(1e3)}) {
    EXPECT_NE(erreur("notes_vues", {{"build", build}})
                  .find("commande notes_vues : argument build invalide"),
              std::string::npos)
        << build;
  }
  EXPECT_EQ(erreur("notes_vues", json::object()), "commande notes_vues : argument build manquant");
  // None of the refused calls created a settings file.
  EXPECT_FALSE(fs::exists(fichier_reglages()));
  // The upper bound itself is accepted and stored as is.
  reussit("notes_vues", {{"build", 4294967295u}});
  EXPECT_EQ(lire_reglages().notes_vues, 4294967295u);
}

// A user at its process limit cannot get a thread: each task command is
// answered with an error and the launcher lives on, none of the bodies run.
TEST_F(Commandes, une_tache_sans_fil_repond_une_erreur) {
  // Runs the body as another user and returns either its text or an error whose texte is shown on
  // failure.
  const auto sortie = test::en_tant_que(test::uid_joueur, [this] {
    const rlimit aucun{0, 0};
    // If the limit cannot be set, a marker text is returned, which fails the final comparison.
    if (::setrlimit(RLIMIT_NPROC, &aucun) != 0) return std::string("setrlimit");
    std::string texte;
    for (const char* nom : {"verifier", "installer", "compte_connecter", "jouer"}) {
      const auto r = appeler(nom, {{"dossier", "/nulle/part"}, {"reparer", false}});
      texte += nom;
      // One line per command: its name, then an unknown or no-reply marker, or "ok"/"erreur"
      // followed by the reply JSON.
      texte += !r.reconnu ? " inconnue" : !r.reponse ? " sans reponse" : "";
      if (r.reponse) texte += (r.reponse->succes ? " ok " : " erreur ") + r.reponse->json;
      texte += '\n';
    }
    // The flag must stay down; were it raised, the extra line would break the comparison.
    if (partage.installation_en_cours.load()) texte += "installation lancee\n";
    return texte;
  });
  ASSERT_TRUE(sortie) << sortie.error().texte;
  // The reply carries a JSON string, so the expected message is encoded with chaine_json before
  // comparing.
  const std::string erreur = vornal::json::chaine_json(
      "Impossible de lancer l'action demandée : Resource temporarily unavailable (os error 11). "
      "Réessayez dans un moment.");
  EXPECT_EQ(*sortie, "verifier erreur " + erreur + "\ninstaller erreur " + erreur +
                         "\ncompte_connecter erreur " + erreur + "\njouer erreur " + erreur + "\n");
}

}  // namespace
}  // namespace vornal
