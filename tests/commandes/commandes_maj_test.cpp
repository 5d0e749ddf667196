/*
 * Runs the installer, verifier and maj_lanceur commands end to end against a local update server
 * that serves a depot the test publishes into, inside a sandbox with its own home and
 * configuration folders. The CommandesMaj fixture publishes builds and points VORNAL_ADRESSE at
 * the server on the first publication. It then calls commands either through the dispatcher
 * (appeler, traiter_commande) or by running a command body directly with short delays (executer).
 * Outcomes are read back from the reply, from the events and exit requests the recording
 * application kept, and from the journal file. The saved settings and the shared Partage flags are
 * checked as well. MajLanceur adds a small shell script in its own bin folder as the executable
 * the self-update replaces.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <thread>

#include "base/version.hpp"
#include "commandes/etat_initial.hpp"
#include "commandes/installer.hpp"
#include "commandes/maj_lanceur.hpp"
#include "commandes/verifier.hpp"
#include "lanceur/reglages.hpp"
#include "maj/etat_local.hpp"
#include "maj/remplacement_lanceur.hpp"
#include "outils/autre_utilisateur.hpp"
#include "outils/bac_a_sable.hpp"
#include "outils/enfant_lie.hpp"
#include "outils/enregistreur.hpp"
#include "outils/jeu_de_test.hpp"
#include "outils/montages.hpp"
#include "outils/plantes.hpp"
#include "outils/publication.hpp"
#include "outils/serveur_maj.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/verrou.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::ecrire_fichier;
using test::lire_fichier;
using Evenement = std::pair<std::string, std::string>;  // name, payload

// Short delays for the failure paths; the dispatcher runs the real ones.
ParametresMaj rapides() {
  // Every wait is cut to tens of milliseconds so the retries on the failing paths end quickly.
  ParametresMaj p;
  p.pause_signature = std::chrono::milliseconds(10);
  p.attentes = {std::chrono::milliseconds(10), std::chrono::milliseconds(10),
                std::chrono::milliseconds(10)};
  p.intervalle_progression = std::chrono::milliseconds(20);
  return p;
}

// A launcher newer than this one: its version with the last number plus one.
std::string version_suivante() {
  // Keeps everything up to the last dot and adds one to the number after it: "0.1.5" gives
  // "0.1.6". With no dot, rfind returns npos, npos + 1 wraps to 0, and the whole text is read as
  // the number.
  const std::string v = version_lanceur;
  const auto point = v.rfind('.');
  return v.substr(0, point + 1) + std::to_string(std::stoul(v.substr(point + 1)) + 1);
}

class CommandesMaj : public test::BacASable {
 protected:
  void SetUp() override {
    BacASable::SetUp();
    depot = racine / "depot";
    jeu = racine / "Jeux";
    // The desktop folder must exist for the installer to place vornal.desktop there, as the first
    // test checks.
    fs::create_directories(home / "Desktop");
  }

  // Publishes the game and serves it; the launcher is pointed at the server.
  json publier(std::uint32_t build, const json& extra = json::object(),
               const std::vector<json>& pannes = {}) {
    const json m = test::publier_jeu(depot, build, fichiers, extra);
    // The server starts once per test, with the faults given on that first call. Later
    // publications only add to the same depot, and faults are changed afterwards through
    // serveur_->pannes.
    if (!serveur_) {
      serveur_.emplace(depot, pannes);
      definir_env("VORNAL_ADRESSE", serveur_->adresse());
    }
    return m;
  }
  // No update server answers here, so the commands take their unreachable-server path, the one the
  // tests expecting "injoignable" rely on.
  void serveur_absent() { definir_env("VORNAL_ADRESSE", "http://127.0.0.1:9"); }

  // Goes through the dispatcher by command name, so its own refusals and its real delays apply.
  test::ResultatAppel appeler(std::string nom, json arguments = json::object()) {
    return test::appeler(partage, application, std::move(nom), std::move(arguments));
  }
  // Runs a body with short delays, as the dispatcher would, and waits for it.
  test::Reponse executer(ReponsePage (*corps)(Appel&, const ParametresMaj&),
                         json arguments = json::object(),
                         const ParametresMaj& parametres = rapides()) {
    // The body is called on this thread and its ReponsePage passed to repondre; attendre waits for
    // the recorded reply, and value() throws if none was recorded.
    auto repondeur = std::make_shared<test::RepondeurEnregistre>();
    Appel appel{"test", std::move(arguments), repondeur, partage, application};
    repondre(*repondeur, corps(appel, parametres));
    return repondeur->attendre().value();
  }
  static std::string texte(const test::Reponse& r) {
    // A failing reply carries a JSON string; parse or get<std::string> throws when the reply is
    // any other JSON.
    return json::parse(r.json).get<std::string>();
  }
  // Tests search this file for lines of the form "] context : message".
  std::string journal() { return lire_fichier(config / "Vornal" / "journal.txt"); }
  // dossier is passed as raw text, as the page would send it; reparer asks for a repair of an
  // existing install.
  json installer_args(const fs::path& dossier, bool reparer = false) {
    return {{"dossier", dossier.string()}, {"reparer", reparer}};
  }

  fs::path depot, jeu;
  // The three files total 300000 + 700000 + 17 = 1000017 bytes, the figure the progress and
  // verifier assertions expect.
  std::vector<std::pair<std::string, std::string>> fichiers{
      {"jeu/client", test::octets_aleatoires(300'000, 1)},
      {"jeu/donnees/carte.bin", test::octets_aleatoires(700'000, 2)},
      {"serveur/main.py", "print('serveur')\n"},
  };
  // Stays empty until the first publier, which also fixes its faults.
  std::optional<test::ServeurMaj> serveur_;
  Partage partage;
  test::ApplicationEnregistree application;
};

TEST_F(CommandesMaj, installer_installe_enregistre_et_rend_l_instantane) {
  publier(7);
  // Blanks and a newline around the folder are trimmed before use, as the saved setting and the
  // returned state show.
  const auto r = appeler("installer", installer_args(" \n" + jeu.string() + " \t"));
  ASSERT_TRUE(r.reconnu && r.reponse);
  ASSERT_TRUE(r.reponse->succes) << r.reponse->json;
  const json etat = json::parse(r.reponse->json);
  EXPECT_TRUE(etat["installe"].get<bool>());
  EXPECT_EQ(etat["build_local"], 7);
  EXPECT_EQ(etat["dossier"], jeu.string());
  EXPECT_EQ(lire_reglages().dossier, jeu.string()) << "saved without the surrounding blanks";
  for (const auto& [chemin, contenu] : fichiers)
    EXPECT_EQ(lire_fichier(jeu / chemin), contenu) << chemin;
  // The running flag is cleared once the installation has ended.
  EXPECT_FALSE(partage.installation_en_cours.load());

  // The last progress comes before the end's own event.
  auto evenements = application.evenements();
  // The last event reports the end with a null error. Just before it, the final progress shows
  // every byte and all three files done. vitesse depends on timing, so it is copied from the event
  // into the expected text.
  ASSERT_GE(evenements.size(), 2u);
  EXPECT_EQ(evenements.back(), Evenement("installation", R"({"erreur":null})"));
  evenements.pop_back();
  EXPECT_EQ(evenements.back().first, "progression");
  EXPECT_EQ(evenements.back().second, R"({"phase":"telechargement","fait":1000017,"total":1000017,)"
                                      R"("vitesse":)" +
                                          json::parse(evenements.back().second)["vitesse"].dump() +
                                          R"(,"fichiers_faits":3,"fichiers_total":3})");
  EXPECT_TRUE(fs::exists(jeu / "vornal")) << "the launcher is copied into a new folder";
  EXPECT_TRUE(fs::exists(home / "Desktop" / "vornal.desktop"));
  EXPECT_EQ(etat["raccourcis"], json::array({"bureau", "menu"})) << "for the page to say";
}

// A game the settings cannot name is not installed for the launcher (the
// page would show "version 0" and Jouer refuse): nothing is fetched, and the
// player is told where and why, before the download.
TEST_F(CommandesMaj,
       installer_refuse_avant_tout_telechargement_quand_le_dossier_ne_peut_etre_retenu) {
  publier(7);
  // XDG_CONFIG_HOME that cannot be written; a data folder another user
  // made first in a folder all may write.
  const fs::path ferme = racine / "config_fermee";
  // Mode 0555 lets the folder be read and entered but not written, so the Vornal settings folder
  // cannot be created in it.
  fs::create_directories(ferme);
  fs::permissions(ferme, fs::perms(0555));
  // commun is writable by all with the sticky bit, and its Vornal folder belongs to another user,
  // which the launcher refuses to take as its own.
  const fs::path commun = racine / "commun";
  fs::create_directories(commun / "Vornal");
  fs::permissions(commun, fs::perms::all | fs::perms::sticky_bit);
  test::donner(commun / "Vornal", test::uid_voisin, fs::perms::all);
  const std::pair<fs::path, std::string> cas[] = {
      {ferme, "Permission denied (os error 13)"},
      {commun, (commun / "Vornal").string() + " appartient à un autre utilisateur"},
  };
  // Root is not held to these permissions, so its rights are dropped for the rest of the test, or
  // the test is skipped when that cannot be done.
  const test::SansDroitsDeRoot sans_droits;
  if (!sans_droits.actif()) GTEST_SKIP() << "root's rights cannot be dropped here";
  for (const auto& [configuration, raison] : cas) {
    SCOPED_TRACE(configuration);
    definir_env("XDG_CONFIG_HOME", configuration.string());
    // Each case must stop at saving the settings: the reply names the configuration subfolder and
    // the OS reason, and no game file, running flag or installed state follows.
    const auto r = executer(installer, installer_args(jeu));
    EXPECT_FALSE(r.succes);
    EXPECT_EQ(texte(r), "Impossible d'enregistrer les réglages du launcher dans " +
                            (configuration / "Vornal").string() + " : " + raison +
                            ". L'installation n'a pas commencé.");
    EXPECT_FALSE(fs::exists(jeu / "jeu")) << "nothing downloaded";
    EXPECT_FALSE(partage.installation_en_cours.load());
    EXPECT_FALSE(construire_etat_initial(partage).installe);
  }
  // A request path starting with /fichiers/ would be a file download; neither case made one.
  for (const auto& requete : serveur_->requetes())
    EXPECT_FALSE(requete.value("chemin", "").starts_with("/fichiers/")) << requete.dump();
}

TEST_F(CommandesMaj, installer_refuse_pendant_une_partie_ou_une_autre_installation) {
  // No server is needed: both refusals come before any request is made.
  serveur_absent();
  // The in-game refusal comes first; "relatif" would otherwise be refused as an incomplete folder.
  partage.en_jeu->store(true);
  EXPECT_EQ(texte(*appeler("installer", installer_args("relatif")).reponse),
            "Fermez le jeu avant de mettre à jour.");
  EXPECT_FALSE(partage.installation_en_cours.load());
  partage.en_jeu->store(false);

  // With an installation marked as running, the refusal must leave its flag and its pending cancel
  // as they are, save no folder and write no journal line.
  partage.installation_en_cours = true;
  partage.annulation->store(true);
  EXPECT_EQ(texte(*appeler("installer", installer_args(jeu)).reponse),
            "Une installation est déjà en cours.");
  EXPECT_TRUE(partage.installation_en_cours.load())
      << "the flag belongs to the running installation";
  EXPECT_TRUE(partage.annulation->load());
  EXPECT_FALSE(lire_reglages().dossier);
  EXPECT_FALSE(fs::exists(config / "Vornal" / "journal.txt"));
}

TEST_F(CommandesMaj, deux_installations_simultanees_une_seule_tourne) {
  // The slowed serving keeps the first installation running while the second is dispatched.
  // traiter_commande returns before the replies, which arrive in each recorder.
  publier(1, json::object(), {json{{"type", "lent"}, {"morceau", 8192}, {"pause", 0.01}}});
  auto a = std::make_shared<test::RepondeurEnregistre>();
  auto b = std::make_shared<test::RepondeurEnregistre>();
  ASSERT_TRUE(traiter_commande(Appel{"installer", installer_args(jeu), a, partage, application}));
  ASSERT_TRUE(traiter_commande(Appel{"installer", installer_args(jeu), b, partage, application}));
  const auto ra = a->attendre(), rb = b->attendre();
  ASSERT_TRUE(ra && rb);
  // Exactly one of the two succeeds, whichever got there first; the other gets the already-running
  // text.
  EXPECT_NE(ra->succes, rb->succes) << ra->json << " / " << rb->json;
  EXPECT_EQ(texte(ra->succes ? *rb : *ra), "Une installation est déjà en cours.");
}

TEST_F(CommandesMaj, un_dossier_qu_un_autre_processus_installe_est_refuse) {
  publier(1);
  // Holding the folder's lock file from this process plays another process installing there. The
  // refusal comes before any game file is written.
  fs::create_directories(jeu / "lanceur");
  auto autre = plateforme::VerrouFichier::prendre(jeu / "lanceur" / "verrou");
  ASSERT_TRUE(autre && *autre);
  const auto r = executer(installer, installer_args(jeu));
  EXPECT_EQ(texte(r), "une autre installation est deja en cours dans " + jeu.string());
  EXPECT_FALSE(fs::exists(jeu / "jeu")) << "nothing written";
  EXPECT_FALSE(partage.installation_en_cours.load());

  // Once the lock is released, the same installation goes through.
  autre->reset();
  EXPECT_TRUE(executer(installer, installer_args(jeu)).succes);
}

TEST_F(CommandesMaj, un_dossier_refuse_est_journalise_sans_rien_enregistrer) {
  serveur_absent();
  // A relative folder is refused with an example built from the home folder. The refusal is
  // journaled, but no folder is saved.
  const auto r = executer(installer, installer_args("Jeux"));
  EXPECT_EQ(texte(r),
            "Choisissez un dossier complet, par exemple " + (home / "Vornal").string() + ".");
  EXPECT_NE(journal().find("] installation : Choisissez un dossier complet"), std::string::npos);
  EXPECT_FALSE(lire_reglages().dossier);
  EXPECT_FALSE(partage.installation_en_cours.load());
}

// A page loaded again during an installation learns its end only so.
TEST_F(CommandesMaj, la_fin_d_une_installation_est_annoncee_avec_le_texte_de_son_echec) {
  // Payloads of the "installation" events, the only way a page reloaded mid-install learns of the
  // end.
  auto fins = [&] {
    std::vector<json> charges;
    for (const auto& [nom, charge] : application.evenements())
      if (nom == "installation") charges.push_back(json::parse(charge));
    return charges;
  };
  // Two refusals come first (game running, installation already running), then a real failure
  // because no server answers.
  serveur_absent();
  partage.en_jeu->store(true);
  executer(installer, installer_args(jeu));
  partage.en_jeu->store(false);
  partage.installation_en_cours = true;
  executer(installer, installer_args(jeu));
  partage.installation_en_cours = false;
  EXPECT_TRUE(fins().empty()) << "a refused installation never started";

  const auto echec = executer(installer, installer_args(jeu));
  ASSERT_FALSE(echec.succes);
  // Only the failure announces an end, carrying the same text as its reply.
  EXPECT_EQ(fins(), std::vector<json>{json({{"erreur", texte(echec)}})});
}

TEST_F(CommandesMaj, sans_manifeste_ni_serveur_le_dossier_reste_enregistre) {
  // The folder was accepted before the server was found unreachable, so it stays saved though
  // nothing was fetched.
  serveur_absent();
  const auto r = executer(installer, installer_args(jeu));
  EXPECT_TRUE(texte(r).starts_with("serveur de mises a jour injoignable (")) << r.json;
  EXPECT_NE(journal().find("] installation : serveur de mises a jour injoignable ("),
            std::string::npos);
  EXPECT_EQ(lire_reglages().dossier, jeu.string());
}

TEST_F(CommandesMaj, une_annulation_reprend_ensuite_ou_elle_s_est_arretee) {
  // The slowed serving gives the canceller time to act in the middle of the download.
  publier(3, json::object(), {json{{"type", "lent"}, {"morceau", 4096}, {"pause", 0.01}}});
  partage.annulation->store(true);  // asked while nothing ran: forgotten at the start
  // Polls the events every 10 ms for up to 2000 rounds (about 20 s), and cancels through the
  // dispatcher once a progress event shows more than 100000 bytes done.
  std::jthread annuleur([&] {
    for (int i = 0; i < 2000; ++i) {
      for (const auto& [nom, charge] : application.evenements()) {
        if (nom == "progression" && json::parse(charge)["fait"].get<std::uint64_t>() > 100'000) {
          traiter_commande(Appel{"annuler", json::object(),
                                 std::make_shared<test::RepondeurEnregistre>(), partage,
                                 application});
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const auto r = executer(installer, installer_args(jeu));
  annuleur.join();
  // A cancel ends as a failure with the resume text. It is announced as the installation's end but
  // kept out of the journal.
  EXPECT_EQ(texte(r), "Téléchargement interrompu : il reprendra où il s'est arrêté.");
  EXPECT_EQ(
      application.evenements().back(),
      Evenement("installation",
                R"({"erreur":"Téléchargement interrompu : il reprendra où il s'est arrêté."})"));
  EXPECT_EQ(journal().find("] installation : "), std::string::npos);

  // With the faults removed, at least one request made after the cancel must carry a range,
  // showing the partial files were resumed rather than fetched again.
  serveur_->pannes({});
  const auto avant = serveur_->requetes().size();
  const auto reprise = executer(installer, installer_args(jeu));
  ASSERT_TRUE(reprise.succes) << reprise.json;
  const json requetes = serveur_->requetes();
  bool une_reprise = false;
  for (std::size_t i = avant; i < requetes.size(); ++i)
    une_reprise |= !requetes[i]["range"].is_null();
  EXPECT_TRUE(une_reprise) << requetes.dump();
  for (const auto& [chemin, contenu] : fichiers)
    EXPECT_EQ(lire_fichier(jeu / chemin), contenu) << chemin;
}

// A repair cancelled while it re-hashes the installed files reaches the
// page as any cancelled installation does. The repair is held at the kept
// manifest, past its start that clears the flag, so the cancel comes before
// the re-hash reads a byte.
TEST_F(CommandesMaj, une_reparation_annulee_pendant_la_verification_dit_qu_elle_reprendra) {
  publier(3);
  // verifier keeps the manifest in partage.manifeste. Clearing the settings afterwards makes the
  // repair's saving of the folder the sign that it has started.
  ASSERT_TRUE(executer(installer, installer_args(jeu)).succes);
  ASSERT_TRUE(appeler("verifier").reponse->succes);
  enregistrer_reglages({});
  const auto requetes_avant = serveur_->requetes().size();
  const auto evenements_avant = application.evenements().size();
  auto repondeur = std::make_shared<test::RepondeurEnregistre>();
  {
    // Holding the manifest lock stops the repair where it reads the kept manifest. The loop below
    // gives it up to 6000 × 10 ms, about 60 s, to save the folder first.
    auto manifeste = partage.manifeste.verrouiller();
    ASSERT_TRUE(traiter_commande(
        Appel{"installer", installer_args(jeu, true), repondeur, partage, application}));
    // The folder saved: the flag was cleared before.
    for (int i = 0; i < 6000 && lire_reglages().dossier != jeu.string(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(lire_reglages().dossier, jeu.string());
    // The cancel is sent while the lock is still held. The lock is released when the block ends,
    // and only then does the repair meet the cancel.
    ASSERT_TRUE(traiter_commande(Appel{"annuler", json::object(),
                                       std::make_shared<test::RepondeurEnregistre>(), partage,
                                       application}));
  }
  const auto r = repondeur->attendre();
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->succes);
  EXPECT_EQ(texte(*r), "Téléchargement interrompu : il reprendra où il s'est arrêté.");
  EXPECT_EQ(journal().find("] installation : "), std::string::npos) << journal();
  // Stopped in the re-hash: nothing was fetched.
  EXPECT_EQ(serveur_->requetes().size(), requetes_avant) << serveur_->requetes().dump();
  const auto evenements = application.evenements();
  ASSERT_GT(evenements.size(), evenements_avant);
  // After the start, every event is either verification progress or the single end announcement.
  for (std::size_t i = evenements_avant; i < evenements.size(); ++i) {
    if (evenements[i].first == "installation") {
      // The end is announced with the same text, for a page loaded again meanwhile.
      EXPECT_EQ(json::parse(evenements[i].second)["erreur"],
                "Téléchargement interrompu : il reprendra où il s'est arrêté.");
      continue;
    }
    EXPECT_EQ(json::parse(evenements[i].second)["phase"], "verification") << evenements[i].second;
  }
}

TEST_F(CommandesMaj, la_copie_du_lanceur_suit_le_dossier_et_sa_presence) {
  publier(2);
  ASSERT_TRUE(executer(installer, installer_args(jeu)).succes);
  // Same folder, the copy whole: not made again (a new copy is a new file).
  fs::create_hard_link(jeu / "vornal", racine / "temoin");
  ASSERT_TRUE(executer(installer, installer_args(jeu)).succes);
  EXPECT_TRUE(fs::equivalent(jeu / "vornal", racine / "temoin"))
      << "same folder, copy whole: untouched";

  // With the copy removed, the next installation into the same folder puts it back.
  fs::remove(jeu / "vornal");
  ASSERT_TRUE(executer(installer, installer_args(jeu)).succes);
  EXPECT_TRUE(fs::exists(jeu / "vornal"));

  // Only the letter case differs: still another folder text, copied again.
  enregistrer_reglages({(racine / "JEUX").string(), 0, std::nullopt});
  // The player's own file under the launcher's name is replaced, because the saved folder text
  // differs.
  ecrire_fichier(jeu / "vornal", "copie du joueur");
  ASSERT_TRUE(executer(installer, installer_args(jeu)).succes);
  EXPECT_NE(lire_fichier(jeu / "vornal"), "copie du joueur");
}

// A copy cut short (a kill during the copy), emptied or changed is made
// again by the next installation into the same folder.
TEST_F(CommandesMaj, une_copie_vide_ou_tronquee_est_refaite) {
  publier(2);
  ASSERT_TRUE(executer(installer, installer_args(jeu)).succes);
  // The copy must match the running executable byte for byte.
  const std::string lanceur = lire_fichier(*plateforme::chemin_executable());
  std::string change = lanceur;
  // Flipping the lowest bit of the middle byte changes the content but not the size.
  change[change.size() / 2] ^= 1;
  // The three damaged copies are empty, the first half, and a same-size change; each must be made
  // whole again.
  for (const std::string& abimee : {std::string(), lanceur.substr(0, lanceur.size() / 2), change}) {
    SCOPED_TRACE(abimee.size());
    ecrire_fichier(jeu / "vornal", abimee);
    ASSERT_TRUE(executer(installer, installer_args(jeu)).succes);
    EXPECT_TRUE(lire_fichier(jeu / "vornal") == lanceur);
  }
}

TEST_F(CommandesMaj, un_raccourci_impossible_ne_fait_pas_echouer_l_installation) {
  publier(2);
  // A folder under the shortcut's name makes writing it impossible. The failure is journaled under
  // the launcher-installation context, and the installation still succeeds.
  fs::create_directories(home / "Desktop" / "vornal.desktop" / "occupe");
  const auto r = executer(installer, installer_args(jeu));
  ASSERT_TRUE(r.succes) << r.json;
  EXPECT_TRUE(json::parse(r.json)["installe"].get<bool>());
  EXPECT_NE(journal().find("] installation du lanceur : raccourcis : "), std::string::npos);
}

TEST_F(CommandesMaj, verifier_hors_ligne) {
  serveur_absent();
  // Offline, verifier still answers with success, with the error text in its payload and every
  // count at zero.
  auto r = appeler("verifier");
  ASSERT_TRUE(r.reponse && r.reponse->succes);
  const json resultat = json::parse(r.reponse->json);
  const std::string erreur = resultat["erreur"].get<std::string>();
  EXPECT_TRUE(erreur.starts_with("serveur de mises a jour injoignable (")) << erreur;
  EXPECT_EQ(
      r.reponse->json,
      R"({"en_ligne":false,"erreur":)" + json(erreur).dump() +
          R"(,"build_distant":0,"publie":"","notes":[],"a_telecharger":0,)"
          R"("fichiers_a_telecharger":0,"taille_totale":0,"maj_lanceur":null,"comptes":false})");
  // The journal line ends with the same error text followed by a newline.
  EXPECT_NE(journal().find("] verification : " + erreur + "\n"), std::string::npos);

  // An accounts address already saved makes comptes true even when the server cannot be reached.
  enregistrer_reglages({std::nullopt, 0, "https://comptes.fr"});
  EXPECT_TRUE(json::parse(appeler("verifier").reponse->json)["comptes"].get<bool>());
}

TEST_F(CommandesMaj, verifier_en_ligne_compte_ce_qu_il_faudrait_telecharger) {
  // The note gives only a build, a title and one point. The reply fills each missing field with an
  // empty string or list, as the text checked below shows.
  const json note = {
      {"build", 5}, {"titre", "Nouveautés"}, {"sections", {{{"blocs", {{{"points", {"a"}}}}}}}}};
  // The version with a leading blank must come back unchanged. The accounts address is saved
  // without its trailing slash.
  publier(
      5,
      {{"lanceur",
        {{"version", " " + version_suivante()}, {"taille", 1}, {"sha256", std::string(64, 'a')}}},
       {"notes", {note}},
       {"comptes", {{"api", "https://comptes.vornal.fr/"}}}});
  auto r = appeler("verifier");
  ASSERT_TRUE(r.reponse && r.reponse->succes);
  json resultat = json::parse(r.reponse->json);
  EXPECT_TRUE(resultat["en_ligne"].get<bool>());
  EXPECT_EQ(resultat["build_distant"], 5);
  EXPECT_EQ(resultat["taille_totale"], 1000017);
  EXPECT_EQ(resultat["a_telecharger"], 1000017) << "no folder saved: everything";
  EXPECT_EQ(resultat["fichiers_a_telecharger"], 3);
  EXPECT_EQ(resultat["maj_lanceur"], " " + version_suivante()) << "as written in the manifest";
  EXPECT_TRUE(resultat["comptes"].get<bool>());
  EXPECT_EQ(lire_reglages().api_comptes, "https://comptes.vornal.fr");
  EXPECT_NE(
      r.reponse->json.find(
          R"("notes":[{"build":5,"patch":"","date":"","titre":"Nouveautés","resume":"","sections":[{"titre":"",)"
          R"("citation":"","blocs":[{"titre":"","points":["a"]}]}],"points":[]}],)"),
      std::string::npos)
      << r.reponse->json;
  // A successful check leaves the manifest in the shared state.
  ASSERT_TRUE(*partage.manifeste.verrouiller() != nullptr);

  // After installing, every file matches and nothing is left to fetch.
  ASSERT_TRUE(executer(installer, installer_args(jeu)).succes);
  resultat = json::parse(appeler("verifier").reponse->json);
  EXPECT_EQ(resultat["a_telecharger"], 0);
  EXPECT_EQ(resultat["fichiers_a_telecharger"], 0);

  // Right size, not proven by the record: counted with its whole size.
  ecrire_fichier(jeu / "serveur/main.py", "print('autres!')\n");
  resultat = json::parse(appeler("verifier").reponse->json);
  // Both texts are 17 bytes long, so the size alone would not reveal the change.
  EXPECT_EQ(resultat["a_telecharger"], 17);
  EXPECT_EQ(resultat["fichiers_a_telecharger"], 1);

  // A failed check keeps the manifest verified before.
  serveur_absent();
  EXPECT_FALSE(json::parse(appeler("verifier").reponse->json)["en_ligne"].get<bool>());
  EXPECT_EQ((*partage.manifeste.verrouiller())->build, 5u);
}

TEST_F(CommandesMaj, verifier_n_annonce_qu_un_lanceur_plus_recent_que_lui) {
  // Each case is published under a new build and read through verifier. maj_lanceur is the
  // announced text when that version is newer, and null otherwise.
  const struct {
    const char* annonce;
    json maj_lanceur;
  } cas[] = {
      {"0.1.5", nullptr},
      {"0.1.6", "0.1.6"},
      {"0.1.5.0", "0.1.5.0"},  // newer by its extra number
      {"0.1", nullptr},
  };
  std::uint32_t build = 0;
  for (const auto& [annonce, maj_lanceur] : cas) {
    publier(++build,
            {{"lanceur", {{"version", annonce}, {"taille", 1}, {"sha256", std::string(64, 'a')}}}});
    const auto r = appeler("verifier");
    ASSERT_TRUE(r.reponse && r.reponse->succes) << annonce;
    EXPECT_EQ(json::parse(r.reponse->json)["maj_lanceur"], maj_lanceur) << annonce;
  }
}

TEST(NumerosVersion, compare_comme_le_lanceur) {
  const auto plus_recent = [](std::string_view v) {
    return numeros_version(v) > numeros_version("0.1.5");
  };
  // Blanks around fields and a single leading plus sign are accepted.
  for (const char* v : {"0.1.6", "0.2", "1", "0.1.5.0", " 0 . 1 . 7 ", "+0.+1.+6"})
    EXPECT_TRUE(plus_recent(v)) << v;
  // Empty text, a suffix such as -beta, a value past 4294967295, a minus sign or a doubled plus
  // never yield a newer version.
  for (const char* v :
       {"0.1.5", "0.1", "0.1.4.9", "", "0.1.5-beta", "0.1.4294967296", "0.1.-6", "0.1.++6"})
    EXPECT_FALSE(plus_recent(v)) << v;
  // Empty fields and the non-number x each read as 0 and keep their place.
  EXPECT_EQ(numeros_version(".1..x"), (std::vector<std::uint32_t>{0, 1, 0, 0}));
  // The largest 32-bit value is still kept as is.
  EXPECT_EQ(numeros_version("4294967295"), (std::vector<std::uint32_t>{4294967295u}));
}

class MajLanceur : public CommandesMaj {
 protected:
  void SetUp() override {
    CommandesMaj::SetUp();
    bin = racine / "bin";
    executable = bin / "vornal";
    // A script that exits at once, made executable by its owner so it can be run. marque is the
    // file the next launcher writes when started.
    ecrire_fichier(executable, "#!/bin/sh\nexit 0\n");
    fs::permissions(executable, fs::perms::owner_all);
    marque = racine / "nouveau-demarre";
    nouveau = lanceur_suivant("echo ok > '" + marque.string() + "'\n");
  }
  // A stand-in for the next launcher: it answers "--version" as the real one
  // does, and otherwise runs `corps`.
  static std::string lanceur_suivant(const std::string& corps) {
    // The script answers --version with the next version and exits; any other start runs corps.
    return "#!/bin/sh\nif [ \"$1\" = --version ]; then echo " + version_suivante() +
           "; exit 0; fi\n" + corps;
  }
  // A verified manifest announcing the new launcher, kept as verifier would.
  void annoncer() { annoncer(nouveau); }
  void annoncer(const std::string& contenu, std::uint32_t build = 9) {
    // Adds the contents to the depot as an object and publishes a build announcing it as the next
    // launcher, with its size and SHA-256. verifier then runs so the manifest is kept in the
    // shared state.
    const test::Objet objet = test::ajouter_objet(depot, contenu);
    publier(
        build,
        {{"lanceur",
          {{"version", version_suivante()}, {"taille", objet.taille}, {"sha256", objet.sha256}}}});
    ASSERT_TRUE(appeler("verifier").reponse);
  }
  test::Reponse mettre_a_jour(const ParametresMaj& parametres = rapides()) {
    auto repondeur = std::make_shared<test::RepondeurEnregistre>();
    Appel appel{"maj_lanceur", json::object(), repondeur, partage, application};
    // maj_lanceur works on the bin script's path rather than on the test binary, with short
    // delays.
    repondre(*repondeur, maj_lanceur(appel, parametres, executable));
    return repondeur->attendre().value();
  }
  // Reads the manifest verifier kept; that manifest must hold a lanceur entry.
  std::string sha_annonce() { return (*partage.manifeste.verrouiller())->lanceur->sha256; }

  fs::path bin, executable, marque;
  std::string nouveau;
};

TEST_F(MajLanceur, sans_lanceur_annonce_rien_a_faire) {
  // With no manifest, and then with one announcing no launcher, the command gives the same text.
  EXPECT_EQ(texte(*appeler("maj_lanceur").reponse), "Aucune mise à jour du launcher.");
  publier(9);
  ASSERT_TRUE(appeler("verifier").reponse);
  EXPECT_EQ(texte(*appeler("maj_lanceur").reponse), "Aucune mise à jour du launcher.");
}

TEST_F(MajLanceur, remplace_l_executable_lance_le_nouveau_et_quitte) {
  annoncer();
  // A leftover .old from an earlier update is overwritten with the current executable.
  ecrire_fichier(bin / "vornal.old", "reste d'une mise a jour");
  partage.annulation->store(true);  // not its flag
  const auto r = mettre_a_jour();
  ASSERT_TRUE(r.succes) << r.json;
  EXPECT_EQ(lire_fichier(executable), nouveau);
  EXPECT_EQ(lire_fichier(bin / "vornal.old"), "#!/bin/sh\nexit 0\n");
  EXPECT_FALSE(fs::exists(bin / "vornal.new"));
  // One exit, with code 0, was requested of the application.
  EXPECT_EQ(application.sorties(), std::vector<int>{0});
  EXPECT_NE(journal().find(std::string("] lanceur mis a jour : ") + version_lanceur + " -> " +
                           version_suivante() + "\n"),
            std::string::npos);
  EXPECT_TRUE(application.evenements().empty()) << "a self-update emits no progress";
  // The new launcher runs separately; this waits up to 1000 × 10 ms for its mark.
  for (int i = 0; i < 1000 && !fs::exists(marque); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(marque)) << "the new launcher was started";

  // Removing the old file with 1 ms between tries succeeds when nothing blocks it.
  supprimer_ancien_lanceur(bin / "vornal.old", std::chrono::milliseconds(1));
  EXPECT_FALSE(fs::exists(bin / "vornal.old"));
}

TEST_F(MajLanceur, cede_l_instance_avant_de_lancer_le_nouveau) {
  // The new launcher notes whether the instance was already free at its start.
  const fs::path cedee = racine / "instance-cedee";
  // The replacement script writes "libre" only if the cession file already exists when it starts.
  nouveau = lanceur_suivant("test -e '" + cedee.string() + "' && echo libre > '" + marque.string() +
                            "'\n");
  annoncer();
  // Records ceder_instance by creating a file, so the order of the handover and the launch can be
  // seen.
  struct Cedante : test::ApplicationEnregistree {
    fs::path fichier;
    void ceder_instance() override { ecrire_fichier(fichier, ""); }
  } cedante;
  cedante.fichier = cedee;
  auto repondeur = std::make_shared<test::RepondeurEnregistre>();
  Appel appel{"maj_lanceur", json::object(), repondeur, partage, cedante};
  repondre(*repondeur, maj_lanceur(appel, rapides(), executable));
  ASSERT_TRUE(repondeur->attendre().value().succes);
  EXPECT_EQ(cedante.sorties(), std::vector<int>{0});
  EXPECT_TRUE(test::attendre_que([&] { return fs::exists(marque); }));
  // The mark holds "libre", so the instance was given up before the new launcher ran.
  EXPECT_EQ(lire_fichier(marque), "libre\n");
}

TEST_F(MajLanceur, un_telechargement_coupe_reprend_a_l_appel_suivant) {
  // The padding makes the file large enough to be cut after 50000 bytes.
  nouveau += std::string(200'000, '#');
  annoncer();
  const std::string sha = (*partage.manifeste.verrouiller())->lanceur->sha256;
  // Cut once after some bytes, then at once on every resume: this call gives up.
  serveur_->pannes({json{{"type", "couper"}, {"objet", sha}, {"apres", 50'000}, {"fois", 1}},
                    json{{"type", "couper"}, {"objet", sha}, {"apres", 0}}});
  // The first fault cuts once after 50000 bytes, and the second cuts every resume at once, so this
  // call fails. The partial .new keeps at least those bytes, and the executable is untouched.
  const auto r = mettre_a_jour();
  EXPECT_FALSE(r.succes);
  EXPECT_EQ(lire_fichier(executable), "#!/bin/sh\nexit 0\n");
  EXPECT_GE(fs::file_size(bin / "vornal.new"), 50'000u);

  serveur_->pannes({});
  ASSERT_TRUE(mettre_a_jour().succes);
  const auto requetes = serveur_->requetes_objet(sha);
  ASSERT_FALSE(requetes.empty());
  EXPECT_FALSE(requetes.back()["range"].is_null()) << "resumed from the partial new file";
  EXPECT_EQ(lire_fichier(executable), nouveau);
}

TEST_F(MajLanceur, un_second_renommage_impossible_remet_l_ancien_en_place) {
  annoncer();
  // A file mounted over the new launcher's name: it can be written, not renamed.
  if (::unshare(CLONE_NEWNS) != 0 || ::mount("", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    GTEST_SKIP() << "no private mount namespace here";
  ecrire_fichier(racine / "monte", "");
  ecrire_fichier(bin / "vornal.new", "");
  ASSERT_EQ(
      ::mount((racine / "monte").c_str(), (bin / "vornal.new").c_str(), nullptr, MS_BIND, nullptr),
      0);
  const auto r = mettre_a_jour();
  ::umount((bin / "vornal.new").c_str());
  // The rename onto the busy name fails with EBUSY. The old executable is back in place, and no
  // exit was requested.
  EXPECT_EQ(texte(r), "mise à jour du launcher : Device or resource busy (os error 16)");
  EXPECT_EQ(lire_fichier(executable), "#!/bin/sh\nexit 0\n");
  EXPECT_TRUE(application.sorties().empty());
}

TEST_F(MajLanceur, des_droits_impossibles_a_donner_laissent_l_ancien_en_place) {
  annoncer();
  if (::unshare(CLONE_NEWNS) != 0 || ::mount("", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    GTEST_SKIP() << "no private mount namespace here";
  // The new launcher complete already, on a read-only mount: its modes cannot change.
  const fs::path nouveau_fichier = bin / "vornal.new";
  ecrire_fichier(nouveau_fichier, nouveau);
  // Binding the file onto itself and remounting it read-only keeps it readable while any change of
  // its modes fails.
  ASSERT_EQ(::mount(nouveau_fichier.c_str(), nouveau_fichier.c_str(), nullptr, MS_BIND, nullptr),
            0);
  ASSERT_EQ(
      ::mount("", nouveau_fichier.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
  const auto r = mettre_a_jour();
  ::umount(nouveau_fichier.c_str());
  EXPECT_EQ(texte(r), "mise à jour du launcher : Read-only file system (os error 30)");
  EXPECT_EQ(lire_fichier(executable), "#!/bin/sh\nexit 0\n");
  EXPECT_FALSE(fs::exists(bin / "vornal.old"));
  EXPECT_EQ(lire_fichier(nouveau_fichier), nouveau) << "kept for the next call";
  EXPECT_TRUE(application.sorties().empty());
}

TEST_F(MajLanceur, le_nouveau_lanceur_ne_suit_aucun_lien_ni_n_attend_une_fifo) {
  annoncer();
  const fs::path dehors = racine / "dehors";
  // The start of the new launcher: resuming from it would look right.
  const std::string debut = nouveau.substr(0, 10);
  const fs::path place = bin / "vornal.new";
  // Each planted kind puts something at vornal.new that leads outside the folder. The update must
  // neither write through it nor resume from its contents.
  for (const test::Plante plante : test::plantes_dehors) {
    SCOPED_TRACE(test::nom_plante(plante));
    ecrire_fichier(executable, "#!/bin/sh\nexit 0\n");
    fs::permissions(executable, fs::perms::owner_all);
    ecrire_fichier(dehors, debut);
    ASSERT_TRUE(test::planter(plante, place, dehors));
    // In a child with a bound: an open that waits on the FIFO fails the test.
    const auto fin = test::dans_un_enfant([&] { return mettre_a_jour().succes ? 0 : 1; });
    EXPECT_TRUE(fin.a_fini) << "waited on the FIFO";
    EXPECT_EQ(fin.code, 0);
    EXPECT_EQ(lire_fichier(dehors), debut);
    EXPECT_EQ(lire_fichier(executable), nouveau);
    // A link count of 1 shows the executable is not a hard link to the outside file.
    EXPECT_EQ(fs::hard_link_count(executable), 1u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(place)));
    // Clears the update's leftovers before the next kind.
    fs::remove(place);
    fs::remove(bin / "vornal.old");
  }
}

TEST_F(MajLanceur, l_ancien_lanceur_est_retente_quarante_fois) {
  // The obstacle goes after the given try.
  for (const auto& [libre_apres, supprime] : {std::pair{10, true}, std::pair{40, false}}) {
    SCOPED_TRACE(libre_apres);
    // A folder that is not empty sits at the old path and cannot be removed until its content
    // goes.
    fs::create_directories(bin / "vornal.old" / "occupe");
    int essais = 0;
    // The callback runs after each try and counts it. Freed after the 10th try, the folder is
    // gone; freed only after the 40th, no try is left to remove it.
    supprimer_ancien_lanceur(bin / "vornal.old", [&] {
      if (++essais == libre_apres) fs::remove(bin / "vornal.old" / "occupe");
    });
    EXPECT_EQ(fs::exists(bin / "vornal.old"), !supprime);
    fs::remove_all(bin / "vornal.old");
  }
}

TEST_F(MajLanceur, abandonne_un_ancien_lanceur_indelebile) {
  fs::create_directories(bin / "vornal.old" / "occupe");
  // A path that never frees up is abandoned without error, and a missing path is accepted.
  supprimer_ancien_lanceur(bin / "vornal.old", std::chrono::milliseconds(1));
  EXPECT_TRUE(fs::exists(bin / "vornal.old"));
  supprimer_ancien_lanceur(bin / "absent.old", std::chrono::milliseconds(1));
}

// The prefix of every refused self-update reply.
const std::string echec_maj = "La mise à jour du launcher a échoué : ";

// Signed and whole is not enough: the file takes our place only once it has
// run here as the announced version. One refused is not fetched again.
TEST_F(MajLanceur, un_lanceur_qui_ne_tourne_pas_comme_annonce_n_est_pas_mis_en_place) {
  const std::string ancien = lire_fichier(executable);
  // The expected text carries the OS error for a file the system cannot execute.
  const std::string exec_format = "le fichier reçu ne démarre pas (Exec format error (os error 8))";
  const struct {
    const char* cas;
    std::string contenu;
    std::string pourquoi;
  } cas[] = {
      {"vide", "", exec_format},
      {"windows", "MZ\x90" + std::string(265, '\0'), exec_format},
      {"script", "#!/bin/sh\necho bonjour\n",
       "le fichier reçu est la version « bonjour », pas la " + version_suivante() + " annoncée"},
      // The real launcher of this build, announced under the next version.
      {"meme version", lire_fichier(VORNAL_BINAIRES "/tests/essai/vornal"),
       std::string("le fichier reçu est la version « ") + version_lanceur + " », pas la " +
           version_suivante() + " annoncée"},
  };
  std::uint32_t build = 10;
  for (const auto& [nom, contenu, pourquoi] : cas) {
    SCOPED_TRACE(nom);
    annoncer(contenu, ++build);
    const std::string sha = sha_annonce();
    EXPECT_EQ(texte(mettre_a_jour()), echec_maj + pourquoi);
    EXPECT_EQ(lire_fichier(executable), ancien);
    EXPECT_FALSE(fs::exists(bin / "vornal.new"));
    EXPECT_FALSE(fs::exists(bin / "vornal.old"));
    EXPECT_TRUE(application.sorties().empty());
    // The next start: the same answer at once, nothing fetched.
    const auto requetes = serveur_->requetes_objet(sha).size();
    EXPECT_EQ(requetes, contenu.empty() ? 0u : 1u) << "an empty object is not asked for";
    EXPECT_EQ(texte(mettre_a_jour()), echec_maj + pourquoi);
    EXPECT_EQ(serveur_->requetes_objet(sha).size(), requetes);
  }
  // A refusal is journaled with its reason.
  EXPECT_NE(journal().find("] lanceur telecharge refuse : " + exec_format + "\n"),
            std::string::npos);

  // Another object announced is fetched, proven and swapped in.
  annoncer(nouveau, ++build);
  ASSERT_TRUE(mettre_a_jour().succes);
  EXPECT_EQ(lire_fichier(executable), nouveau);
}

// Too slow an answer may be this machine's doing: not held against the file.
TEST_F(MajLanceur, un_lanceur_qui_ne_repond_pas_a_temps_est_retente_ensuite) {
  annoncer("#!/bin/sh\nexec sleep 1000\n");
  ParametresMaj p = rapides();
  // The proof window is cut to 200 ms so the sleeping script is given up quickly.
  p.delai_preuve_lanceur = std::chrono::milliseconds(200);
  EXPECT_EQ(texte(mettre_a_jour(p)),
            echec_maj + "le fichier reçu ne répond pas à --version en 1 s");
  EXPECT_EQ(lire_fichier(executable), "#!/bin/sh\nexit 0\n");
  EXPECT_FALSE(fs::exists(bin / "vornal.new"));
  (void)mettre_a_jour(p);
  // The second call fetched the object again, so it has been requested twice.
  EXPECT_EQ(serveur_->requetes_objet(sha_annonce()).size(), 2u);
}

// A maker who forgot to change the version announces this very program.
TEST_F(MajLanceur, un_lanceur_annonce_qui_est_celui_ci_n_est_pas_telecharge) {
  // The bin script's own bytes, announced as the next version, are recognised before any download.
  annoncer(lire_fichier(executable));
  EXPECT_EQ(texte(mettre_a_jour()), echec_maj + "le launcher annoncé en version " +
                                        version_suivante() + " est celui-ci, en version " +
                                        version_lanceur);
  EXPECT_TRUE(serveur_->requetes_objet(sha_annonce()).empty());
  EXPECT_FALSE(fs::exists(bin / "vornal.new"));
  EXPECT_TRUE(application.sorties().empty());
}

// Nobody can pause the launcher's download: a trickle ends its attempts.
TEST_F(MajLanceur, un_lanceur_servi_au_compte_gouttes_finit_en_echec) {
  // The padding keeps the trickled object from finishing before the 1 s floor ends an attempt.
  nouveau += std::string(5000, '#');
  annoncer();
  serveur_->pannes(
      {json{{"type", "lent"}, {"objet", sha_annonce()}, {"morceau", 1}, {"pause", 0.2}}});
  ParametresMaj p = rapides();
  p.duree_plancher = std::chrono::seconds(1);
  EXPECT_EQ(texte(mettre_a_jour(p)),
            echec_maj + "connexion trop lente (moins de 1 Kio/s pendant 1 s)");
  EXPECT_EQ(lire_fichier(executable), "#!/bin/sh\nexit 0\n");
  // Four requests were made for the object before the command gave up.
  EXPECT_EQ(serveur_->requetes_objet(sha_annonce()).size(), 4u);
  EXPECT_TRUE(application.sorties().empty());
}

// A launcher installed where the player may not write: the page is told the
// update failed, and which folder refused it, at once.
TEST_F(MajLanceur, un_dossier_du_lanceur_interdit_en_ecriture_est_nomme) {
  annoncer();
  // racine and bin become writable by their owner only, so another user cannot create files in
  // bin.
  fs::permissions(racine, fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
  fs::permissions(bin, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  const std::string attendu = echec_maj + "impossible d'écrire dans le dossier " + bin.string() +
                              " (Permission denied (os error 13))";
  const auto fin = test::dans_un_enfant([&] {
    // In a child, the process drops to another user and group with no extra groups. The exit codes
    // mean: 2 for a failed drop, 1 for a wrong reply, 3 for an object fetched anyway.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) return 2;
    const auto r = mettre_a_jour();
    if (r.succes || texte(r) != attendu) {
      std::fprintf(stderr, "%s\n", r.json.c_str());
      return 1;
    }
    // The refusal must come before any download.
    return serveur_->requetes_objet(sha_annonce()).empty() ? 0 : 3;
  });
  EXPECT_TRUE(fin.a_fini);
  EXPECT_EQ(fin.code, 0);
  // The parent still sees the original executable.
  EXPECT_EQ(lire_fichier(executable), "#!/bin/sh\nexit 0\n");
}

}  // namespace
}  // namespace vornal
