/*
 * Exercises the jouer command through the dispatcher: the order of its refusals, the launch of the
 * local server and client, the watcher that ends the game, account variables that reach the server
 * only, and how a server left by a dead launcher is handled. The fixture's jouer() returns "null"
 * on success or the refusal text. env_serveur reads the environment the server recorded, and
 * finir_partie closes the client and waits for the en_cours and arrete events. The tests set
 * partage.en_jeu and installation_en_cours to force refusals and read them back to check what a
 * call left behind.
 */
#include "commandes/jouer.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "commandes/etat_initial.hpp"
#include "jeu/serveur_local.hpp"
#include "lanceur/reglages.hpp"
#include "outils/bac_jeu.hpp"
#include "outils/ecoute.hpp"
#include "plateforme/processus.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::attendre_que;

// These refusal texts are compared verbatim with the answer, so any change to a message in the
// command must be made here too.
constexpr const char* deja_lance = "Le jeu est déjà lancé.";
constexpr const char* installation = "Attendez la fin de la mise à jour.";
constexpr const char* pas_installe = "Le jeu n'est pas installé.";
constexpr const char* incomplete =
    "Installation incomplète : utilisez « Vérifier et réparer » dans les paramètres.";
constexpr const char* port_pris =
    "Un serveur Vornal tourne déjà sur ce PC (port 47100) : ferme-le puis réessaie.";
constexpr const char* connexion = "Connecte-toi à ton compte Vornal pour jouer.";
// Payloads of the "jeu" event: the first is sent at launch, the second when the game ends.
constexpr const char* en_cours = R"({"etat":"en_cours","message":null})";
constexpr const char* arrete = R"({"etat":"arrete","message":null})";

class Jouer : public test::BacJeu {
 protected:
  // The answer of one `jouer` through the dispatcher: "null" or the text.
  std::string jouer() {
    const auto r = test::appeler(partage, *application, "jouer");
    EXPECT_TRUE(r.reconnu);
    // A failed answer carries a JSON string, parsed so that tests compare the plain text.
    if (!r.reponse) return "(pas de réponse)";
    if (r.reponse->succes) return r.reponse->json;
    return json::parse(r.reponse->json).get<std::string>();
  }
  // What the launcher's environment gave the server.
  json env_serveur() {
    EXPECT_TRUE(attendre_que([&] { return jeu->recu_serveur().has_value(); }));
    // value_or gives an empty object, so a server that never recorded anything yields a null env
    // instead of throwing.
    return jeu->recu_serveur().value_or(json::object())["env"];
  }
  // With this variable set and no account, jouer answers with the connexion refusal. Tests that
  // leave it unset launch with no account at all.
  void accounts_ouverts() { definir_env("VORNAL_API", "https://comptes.vornal.invalid"); }
  // Ends the running game and waits for the watcher's event.
  void finir_partie() {
    jeu->fermer_client();
    // Two events: en_cours from the launch and arrete from the watcher.
    attendre_evenements(2);
  }
};

TEST_F(Jouer, refuse_dans_l_ordre_sans_rien_changer) {
  accounts_ouverts();
  fs::remove(config / "Vornal" / "reglages.json");
  // Holds the server port so the port check fails once the files pass.
  test::Ecoute occupe(port_serveur_local);
  ASSERT_TRUE(occupe.ok());

  // Both flags are set, and the already-launched refusal wins, so it is checked first.
  partage.en_jeu->store(true);
  partage.installation_en_cours.store(true);
  EXPECT_EQ(jouer(), deja_lance);
  partage.en_jeu->store(false);
  EXPECT_EQ(jouer(), installation);
  partage.installation_en_cours.store(false);
  // The settings file was removed above, so with both flags clear the refusal is "not installed".
  EXPECT_EQ(jouer(), pas_installe);

  // The files are checked before the port, the port before the account.
  enregistrer_reglages({jeu->dossier().string(), 0, std::nullopt});
  // A missing Python is caught first, then a missing client once Python is back.
  fs::rename(jeu->python(), jeu->python().string() + ".ailleurs");
  EXPECT_EQ(jouer(), incomplete);
  fs::rename(jeu->python().string() + ".ailleurs", jeu->python());
  fs::remove(jeu->client());
  EXPECT_EQ(jouer(), incomplete);
  fs::create_directory(jeu->client());  // any kind of entry will do
  EXPECT_EQ(jouer(), port_pris);

  // No refusal leaves a trace: the flag is clear, there is no server pid and no event.
  EXPECT_FALSE(partage.en_jeu->load());
  EXPECT_TRUE(jeu->pids_serveur().empty());
  EXPECT_TRUE(application->evenements().empty());
}

TEST_F(Jouer, sans_compte_avec_les_comptes_ouverts_demande_la_connexion) {
  accounts_ouverts();
  EXPECT_EQ(jouer(), connexion);
  EXPECT_FALSE(partage.en_jeu->load());
  EXPECT_TRUE(jeu->pids_serveur().empty());
  EXPECT_TRUE(application->evenements().empty());
}

TEST_F(Jouer, lance_la_partie_puis_le_surveillant_la_termine) {
  // Account variables from the launcher's own environment never pass on.
  definir_env("VX_PSEUDO", "un autre");
  // The Python file is backdated by a day so the check below shows the launch keeps its
  // modification time.
  const auto date = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(jeu->python(), date);

  EXPECT_EQ(jouer(), "null");
  EXPECT_TRUE(partage.en_jeu->load());
  // The initial state built from partage reports the game as running, so a view opened mid-game
  // sees it.
  const json etat = json::parse(etat_initial_vers_json(construire_etat_initial(partage)));
  EXPECT_TRUE(etat["en_jeu"].get<bool>());
  auto evenements = application->evenements();
  ASSERT_EQ(evenements.size(), 1u);
  EXPECT_EQ(evenements[0].first, "jeu");
  EXPECT_EQ(evenements[0].second, en_cours);
  // The launcher window is minimised after the event is sent.
  EXPECT_EQ(application->journal(), (std::vector<std::string>{"emettre jeu", "minimiser"}));
  EXPECT_NE(journal_lanceur().find("] partie lancee\n"), std::string::npos);
  // Recorded while it runs, for a launcher after a crash of this one.
  const json fiche = json::parse(test::lire_fichier(fiche_serveur_local(jeu->dossier())));
  EXPECT_EQ(fiche["pid"], jeu->pids_serveur().at(0));
  // The group equals the pid, so the server leads its own process group, and the launcher's own
  // pid is recorded as well.
  EXPECT_EQ(fiche["groupe"], fiche["pid"]);
  EXPECT_EQ(fiche["lanceur"], ::getpid());

  const json recu = *jeu->recu_serveur();
  // The server runs "-u main.py" in serveur/ with its three standard streams on /dev/null.
  EXPECT_EQ(recu["argv"], json({"-u", "main.py"}));
  EXPECT_EQ(recu["cwd"], (jeu->dossier() / "serveur").string());
  EXPECT_EQ(recu["flux"], json({"/dev/null", "/dev/null", "/dev/null"}));
  const json env = recu["env"];
  EXPECT_EQ(env["HOME"], home.string());
  // VX_PSEUDO was set in the launcher's environment, yet it does not reach the server.
  EXPECT_FALSE(env.contains("VX_COMPTE_ID"));
  EXPECT_FALSE(env.contains("VX_PSEUDO"));
  // Made executable for their owner, their date kept for the installed-files record.
  for (const fs::path& programme : {jeu->python(), jeu->client()})
    EXPECT_NE(fs::status(programme).permissions() & fs::perms::owner_exec, fs::perms::none)
        << programme;
  EXPECT_EQ(fs::last_write_time(jeu->python()), date);

  finir_partie();
  evenements = application->evenements();
  ASSERT_EQ(evenements.size(), 2u);
  EXPECT_EQ(evenements[1].second, arrete);
  // The flag read at each event was true and then false, so it is cleared before the arrete event
  // goes out.
  EXPECT_EQ(application->en_jeu_aux_evenements(), (std::vector<bool>{true, false}));
  // Restoring and focusing follow the event on another thread, hence the wait for five entries.
  EXPECT_TRUE(attendre_que([&] { return application->journal().size() == 5; }));
  EXPECT_EQ(application->journal(),
            (std::vector<std::string>{"emettre jeu", "minimiser", "emettre jeu", "restaurer",
                                      "donner_focus"}));
  EXPECT_NE(journal_lanceur().find("] jeu ferme, serveur local arrete\n"), std::string::npos);
  EXPECT_TRUE(serveurs_arretes());
  EXPECT_FALSE(serveur_local_present());
  EXPECT_FALSE(fs::exists(fiche_serveur_local(jeu->dossier())));
  // The client's environment is the launcher's own, unchanged.
  EXPECT_NE(jeu->env_client().value_or("").find("\nVX_PSEUDO=un autre\n"), std::string::npos);
}

TEST_F(Jouer, le_compte_hors_ligne_va_au_serveur_seulement) {
  accounts_ouverts();
  // An offline account with a negative id passes to the server as the decimal text "-42".
  partage.session.verrouiller()->compte_hors_ligne =
      Compte{-42, "Zoé l'Ancienne", "zoe@exemple.fr", "joueur"};
  EXPECT_EQ(jouer(), "null");
  const json env = env_serveur();
  EXPECT_EQ(env["VX_COMPTE_ID"], "-42");
  EXPECT_EQ(env["VX_PSEUDO"], "Zoé l'Ancienne");
  ASSERT_TRUE(attendre_que([&] { return jeu->env_client().has_value(); }));
  // The client gets no VX_ variable at all.
  EXPECT_EQ(jeu->env_client()->find("VX_"), std::string::npos);
  finir_partie();
}

TEST_F(Jouer, la_session_en_ligne_passe_avant_le_compte_hors_ligne) {
  accounts_ouverts();
  {
    auto session = partage.session.verrouiller();
    session->session = SessionCompte{Compte{7, "En ligne", "", ""}, "acces", "renouvellement"};
    session->compte_hors_ligne = Compte{8, "Hors ligne", "", ""};
  }
  EXPECT_EQ(jouer(), "null");
  // The online session's id 7 is used, not the offline account's 8.
  EXPECT_EQ(env_serveur()["VX_COMPTE_ID"], "7");
  finir_partie();
}

TEST_F(Jouer, un_second_jouer_pendant_le_lancement_est_refuse) {
  // A late server keeps the first call in its launch long enough for the second call to arrive.
  jeu->mode_serveur("tard");
  auto repondeur = std::make_shared<test::RepondeurEnregistre>();
  // traiter_commande answers through the repondeur, so the first call runs on while the test goes
  // on.
  ASSERT_TRUE(traiter_commande(Appel{"jouer", json::object(), repondeur, partage, *application}));
  ASSERT_TRUE(attendre_que([&] { return partage.en_jeu->load(); }));
  // en_jeu is already set during the launch, so the second call is refused and only one server
  // starts.
  EXPECT_EQ(jouer(), deja_lance);
  const auto premier = repondeur->attendre();
  ASSERT_TRUE(premier);
  EXPECT_EQ(premier->json, "null");
  EXPECT_EQ(jeu->pids_serveur().size(), 1u);
  finir_partie();
}

// Waits (bounded) until some process opens the named file of the folder.
bool attendre_ouverture(int veille, std::string_view nom) {
  // Aligned so the bytes can be read as inotify_event records. Each read returns whole events.
  alignas(inotify_event) char tampon[4096];
  for (;;) {
    pollfd attente{veille, POLLIN, 0};
    // No event for 60 s, or a poll error, ends the wait with false.
    if (::poll(&attente, 1, 60'000) != 1) return false;
    const ssize_t lu = ::read(veille, tampon, sizeof tampon);
    if (lu <= 0) return false;
    for (ssize_t i = 0; i < lu;) {
      const auto* e = reinterpret_cast<const inotify_event*>(tampon + i);
      // Events with no name concern the watched folder itself and are skipped.
      if (e->len > 0 && nom == e->name) return true;
      // Each record is its header followed by e->len bytes of name, so the next record starts
      // there.
      i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
}

TEST_F(Jouer, une_installation_commencee_pendant_les_controles_empeche_le_lancement) {
  // `jouer` gets past the installation check, reads the settings, then waits
  // for the session the test holds; the installation starts meanwhile.
  const int veille = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(veille, 0) << std::strerror(errno);
  // Closes the inotify descriptor on every exit, including the early returns of ASSERT.
  const struct Fermeture {
    int fd;
    ~Fermeture() { ::close(fd); }
  } fermeture{veille};
  // Reports every open in the settings folder, which is how the test knows where jouer has got to.
  ASSERT_GE(::inotify_add_watch(veille, (config / "Vornal").c_str(), IN_OPEN), 0);
  auto repondeur = std::make_shared<test::RepondeurEnregistre>();
  {
    // While the test holds the session lock, jouer blocks after reading the settings.
    auto session = partage.session.verrouiller();
    ASSERT_TRUE(traiter_commande(Appel{"jouer", json::object(), repondeur, partage, *application}));
    ASSERT_TRUE(attendre_ouverture(veille, "reglages.json"));
    // Set while jouer waits on the lock. Releasing the lock at the end of the block lets it go on.
    partage.installation_en_cours.store(true);
  }
  const auto reponse = repondeur->attendre();
  ASSERT_TRUE(reponse);
  EXPECT_FALSE(reponse->succes);
  // The installation refusal comes although the flag was clear at the first check, so the flag is
  // checked again after the session is read.
  EXPECT_EQ(json::parse(reponse->json), installation);
  EXPECT_FALSE(partage.en_jeu->load());
  EXPECT_TRUE(jeu->pids_serveur().empty());
  EXPECT_TRUE(application->evenements().empty());
}

TEST_F(Jouer, un_lancement_manque_rend_la_main_pour_un_autre) {
  // The server exits at once, so the launch fails with the server text.
  jeu->mode_serveur("sortie");
  EXPECT_EQ(
      jouer(),
      "Le serveur local ne démarre pas (voir serveur/logs/dernier.log dans le dossier du jeu).");
  EXPECT_FALSE(partage.en_jeu->load());
  EXPECT_FALSE(
      json::parse(etat_initial_vers_json(construire_etat_initial(partage)))["en_jeu"].get<bool>());
  EXPECT_TRUE(application->evenements().empty());
  EXPECT_TRUE(application->journal().empty());
  EXPECT_EQ(journal_lanceur().find("partie lancee"), std::string::npos);
  EXPECT_TRUE(serveurs_arretes());

  // A normal server now launches, so the failure released the flag for another try.
  jeu->mode_serveur("normal");
  EXPECT_EQ(jouer(), "null");
  finir_partie();
}

// A launcher killed during a game (tests/programmes/lanceur_tombe): it
// started the server as a launch does and recorded it. The server's
// identifier, once it listens and its launcher is gone.
class JouerApresUnLanceurTombe : public Jouer {
 protected:
  // Starts the launcher that later gets killed and waits until its server has written serveur/pret
  // and listens. It then kills the launcher and returns the pid stored in pret, or nullopt if the
  // start or the wait failed.
  std::optional<int> tomber(std::string_view mode) {
    jeu->mode_serveur(mode);
    auto lanceur = plateforme::Processus::demarrer(
        {VORNAL_LANCEUR_TOMBE, {jeu->dossier().string()}, racine, {}, {}, true});
    EXPECT_TRUE(lanceur) << lanceur.error().texte;
    if (!lanceur) return std::nullopt;
    const fs::path pret = jeu->dossier() / "serveur" / "pret";
    if (!attendre_que([&] { return fs::exists(pret) && serveur_local_present(); }))
      return std::nullopt;
    (void)lanceur->terminer();  // SIGKILL: nothing of it runs any more
    return std::stoi(test::lire_fichier(pret));
  }
};

TEST_F(JouerApresUnLanceurTombe, son_serveur_finit_avec_lui) {
  const auto serveur = tomber("normal");
  ASSERT_TRUE(serveur);
  // Once its launcher is killed, the server ends by itself without any call to jouer.
  EXPECT_TRUE(attendre_que([&] { return !test::processus_vivant(*serveur); }));
  EXPECT_TRUE(attendre_que([] { return !serveur_local_present(); }));
}

TEST_F(JouerApresUnLanceurTombe, le_serveur_qui_lui_survit_est_arrete_avec_son_groupe) {
  // Deaf to SIGTERM, with a child that holds the port: killed after the grace.
  const auto serveur = tomber("sourd");
  ASSERT_TRUE(serveur);
  // Two pids: the server and its child that holds the port.
  ASSERT_TRUE(attendre_que([&] { return jeu->pids_serveur().size() == 2; }));
  const auto restes = jeu->pids_serveur();
  // The dead launcher's record is still there for jouer to find.
  ASSERT_TRUE(fs::exists(fiche_serveur_local(jeu->dossier())));

  jeu->mode_serveur("normal");
  // jouer stops the orphan's whole group and then launches normally.
  EXPECT_EQ(jouer(), "null");
  for (int pid : restes) EXPECT_FALSE(test::processus_vivant(pid)) << pid;
  // The log line names the recorded server pid.
  EXPECT_NE(journal_lanceur().find("] serveur local orphelin arrete (processus " +
                                   std::to_string(*serveur) + ")\n"),
            std::string::npos)
      << journal_lanceur();
  finir_partie();
  EXPECT_FALSE(fs::exists(fiche_serveur_local(jeu->dossier())));
}

TEST_F(Jouer, un_serveur_qui_ne_repond_plus_a_sa_fiche_n_est_pas_touche) {
  // What answers on the port is not the recorded orphan: the identifier was
  // given again, another Python runs it, or its launcher still runs. The
  // port refusal holds and the process is left alone.
  struct Cas {
    const char* nom;
    fs::path programme;
    std::uint64_t decalage_debut;
    bool lanceur_vivant;
  };
  // The game's Python is started directly here, so it is made executable first.
  plateforme::rendre_executable(jeu->python());
  for (const Cas& c : {Cas{"identifiant redonne", jeu->python(), 1, false},
                       Cas{"autre programme", "/usr/bin/python3", 0, false},
                       Cas{"lanceur vivant", jeu->python(), 0, true}}) {
    SCOPED_TRACE(c.nom);
    Partage neuf;  // the first `jouer` of a run each time
    auto p = plateforme::Processus::demarrer(
        {c.programme, {"-u", "main.py"}, jeu->dossier() / "serveur", {}, {}, true});
    ASSERT_TRUE(p) << p.error().texte;
    ASSERT_TRUE(attendre_que([] { return serveur_local_present(); }));
    const auto vu = plateforme::identite_processus(p->identifiant());
    const auto lanceur = plateforme::identite_processus(::getpid());
    ASSERT_TRUE(vu && lanceur);
    // The test process acts as the launcher. debut_lanceur is off by one unless the launcher is
    // meant to look alive, and debut is off by one in the first case, so the recorded identity
    // fails to match.
    test::ecrire_fichier(fiche_serveur_local(jeu->dossier()),
                         json{{"pid", vu->pid},
                              {"debut", vu->debut + c.decalage_debut},
                              {"groupe", vu->groupe},
                              {"lanceur", lanceur->pid},
                              {"debut_lanceur", lanceur->debut + (c.lanceur_vivant ? 0 : 1)}}
                             .dump());

    const auto r = test::appeler(neuf, *application, "jouer");
    ASSERT_TRUE(r.reponse);
    EXPECT_EQ(json::parse(r.reponse->json).get<std::string>(), port_pris);
    EXPECT_EQ(p->termine(), false) << "left running";
    // A record whose launcher is gone is deleted, while one whose launcher runs is kept, and in
    // neither case is the process touched.
    EXPECT_EQ(fs::exists(fiche_serveur_local(jeu->dossier())), c.lanceur_vivant)
        << "a stale record goes, a live launcher's stays";
    EXPECT_EQ(journal_lanceur().find("orphelin"), std::string::npos);
    // Each case stops its process and waits for the port to be free before the next one.
    ASSERT_TRUE(p->terminer());
    ASSERT_TRUE(attendre_que([] { return !serveur_local_present(); }));
  }
}

TEST_F(Jouer, les_processus_du_joueur_autour_du_dossier_du_jeu_survivent) {
  // The install folder as saved goes through a link; every bystander works
  // in its real serveur/ (or leads a group from there), the test itself too.
  const fs::path lien = racine / "lien";
  // The saved folder goes through this link, so processes working in the real path must still be
  // recognised as outside the game.
  fs::create_directory_symlink(jeu->dossier(), lien);
  enregistrer_reglages({lien.string(), 0, std::nullopt});
  const fs::path serveur = jeu->dossier() / "serveur";
  const fs::path ailleurs = racine / "ailleurs";
  fs::create_directories(ailleurs);
  const auto demarrer = [&](const std::string& script, const fs::path& dossier) {
    auto p = plateforme::Processus::demarrer({"/bin/sh", {"-c", script}, dossier, {}, {}, true});
    EXPECT_TRUE(p) << p.error().texte;
    return std::move(*p);
  };
  std::vector<plateforme::Processus> temoins;
  temoins.push_back(demarrer("sleep 1000; :", serveur));  // a shell open in serveur/
  temoins.push_back(demarrer("sleep 1000; :", lien / "serveur"));
  // A job in /tmp whose group leader sits in serveur/.
  temoins.push_back(demarrer("(cd '" + ailleurs.string() +
                                 "' && exec sleep 1000) & echo $! > membre; touch membre.ok; wait",
                             serveur));
  ASSERT_TRUE(attendre_que([&] { return fs::exists(serveur / "membre.ok"); }));
  const int membre = std::stoi(test::lire_fichier(serveur / "membre"));

  const fs::path ici = fs::current_path();
  // The test's own working directory is serveur/ during the call, then restored.
  fs::current_path(serveur);
  const auto reponse = jouer();
  fs::current_path(ici);
  EXPECT_EQ(reponse, "null");
  finir_partie();
  EXPECT_TRUE(serveurs_arretes());

  // Every bystander, the group member included, survives, and no orphan is reported.
  for (auto& t : temoins) EXPECT_EQ(t.termine(), false) << t.identifiant();
  EXPECT_TRUE(test::processus_vivant(membre));
  EXPECT_EQ(journal_lanceur().find("orphelin"), std::string::npos) << journal_lanceur();
}

TEST_F(Jouer, un_client_qui_finit_aussitot_et_une_fenetre_absente_n_empechent_rien) {
  // No window and a client that exits at once still give the two events.
  application->retirer_fenetre();
  jeu->mode_client("sortie");
  EXPECT_EQ(jouer(), "null");
  const auto evenements = attendre_evenements(2);
  ASSERT_EQ(evenements.size(), 2u);
  EXPECT_EQ(evenements[0].second, en_cours);
  EXPECT_EQ(evenements[1].second, arrete);
  // The watcher runs on another thread, so the cleared flag is waited for.
  EXPECT_TRUE(attendre_que([&] { return !partage.en_jeu->load(); }));
  // Only the two emits: with no window there is no minimise, restore or focus.
  EXPECT_EQ(application->journal(), (std::vector<std::string>{"emettre jeu", "emettre jeu"}));
  EXPECT_TRUE(serveurs_arretes());
}

}  // namespace
}  // namespace vornal
