/*
 * Calls lancer_partie directly with short cadences. A server that never listens, or exits at once,
 * fails with one text and is stopped with its children. An unrunnable client stops the server and
 * the child holding the port, a missing Python leaves no process, and a late server is waited for
 * before the icon goes on the client's main window.
 */
#include "jeu/lancement_jeu.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "jeu/serveur_local.hpp"
#include "outils/bac_jeu.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using test::attendre_que;

constexpr const char* serveur_muet =
    "Le serveur local ne démarre pas (voir serveur/logs/dernier.log dans le dossier du jeu).";

// Short cycles, so that a server that never answers fails quickly.
CadenceLancement cadence_courte(int cycles) {
  // cycles_max is the field the tests vary: it bounds how long the launch waits for the server to
  // listen.
  CadenceLancement c;
  c.cycles_max = cycles;
  c.pause = milliseconds(10);
  c.delai_connexion = milliseconds(50);
  c.icone = {100, milliseconds(10), 6};
  return c;
}

class Lancement : public test::BacJeu {};

TEST_F(Lancement, un_serveur_qui_n_ecoute_jamais_est_arrete_avec_ses_enfants) {
  for (const char* mode : {"jamais", "jamais_enfant"}) {
    SCOPED_TRACE(mode);
    // Cleared so that the second mode is judged on its own server processes.
    fs::remove(jeu->dossier() / "serveur" / "pids.txt");
    jeu->mode_serveur(mode);
    const auto resultat = lancer_partie(parametres(), cadence_courte(100));
    ASSERT_FALSE(resultat);
    EXPECT_EQ(resultat.error().texte, serveur_muet);
    EXPECT_TRUE(serveurs_arretes());
    EXPECT_TRUE(application->evenements().empty());
  }
}

TEST_F(Lancement, un_serveur_qui_s_arrete_aussitot_fait_echouer_l_attente_aussitot) {
  jeu->mode_serveur("sortie");
  // A wait without end: only the server's end can stop it.
  const auto resultat =
      lancer_partie(parametres(), cadence_courte(std::numeric_limits<int>::max()));
  ASSERT_FALSE(resultat);
  EXPECT_EQ(resultat.error().texte, serveur_muet);
  // A single server pid: the failed wait did not start it again.
  EXPECT_EQ(jeu->pids_serveur().size(), 1u);
  EXPECT_TRUE(application->evenements().empty());
}

TEST_F(Lancement, un_client_qui_ne_demarre_pas_arrete_le_serveur_et_l_enfant_qui_tient_le_port) {
  jeu->mode_serveur("enfant");
  // An unrunnable client makes the launch fail with the exec error, and both the server and its
  // child (two pids) must then be stopped.
  test::ecrire_fichier(jeu->client(), "pas un programme\n");
  const auto resultat = lancer_partie(parametres(), cadence_courte(2000));
  ASSERT_FALSE(resultat);
  EXPECT_EQ(resultat.error().texte, "Impossible de lancer le jeu : Exec format error (os error 8)");
  EXPECT_EQ(jeu->pids_serveur().size(), 2u);
  EXPECT_TRUE(serveurs_arretes());
  EXPECT_TRUE(attendre_que([] { return !serveur_local_present(); }));
  EXPECT_TRUE(application->evenements().empty());
}

TEST_F(Lancement, un_serveur_impossible_a_demarrer_ne_laisse_rien) {
  fs::remove(jeu->python());
  auto resultat = lancer_partie(parametres(), cadence_courte(5));
  ASSERT_FALSE(resultat);
  EXPECT_EQ(resultat.error().texte,
            "Impossible de démarrer le serveur local : No such file or directory (os error 2)");
  EXPECT_TRUE(jeu->pids_serveur().empty());
}

TEST_F(Lancement, attend_un_serveur_en_retard_et_pose_l_icone_du_jeu) {
  jeu->mode_serveur("tard");
  jeu->mode_client("dialogue");
  test::ecrire_fichier(jeu->dossier() / "jeu" / "vornal.ico",
                       test::fabriquer_ico({{16, 0xFFFF0000, false}, {32, 0xFF0000FF, true}}));
  partage.en_jeu->store(true);  // as jouer sets it
  ASSERT_TRUE(lancer_partie(parametres(), cadence_courte(2000)));

  ASSERT_TRUE(attendre_que([&] { return jeu->fenetres_client().contains("dialogue"); }));
  const auto fenetres = jeu->fenetres_client();
  ASSERT_TRUE(attendre_que([&] { return x11.icone(fenetres.at("principale")).has_value(); }));
  const auto icone = *x11.icone(fenetres.at("principale"));
  // Two images, each as width and height followed by its pixels, the 32-pixel one first:
  // 2+1024+2+256 values.
  ASSERT_EQ(icone.size(), 2 + 32 * 32 + 2 + 16 * 16u);
  EXPECT_EQ(icone[0], 32u);
  EXPECT_EQ(icone[2], 0xFF0000FFu);
  EXPECT_EQ(icone[2 + 32 * 32], 16u);
  EXPECT_EQ(icone.back(), 0xFFFF0000u);
  EXPECT_FALSE(x11.icone(fenetres.at("dialogue")));

  jeu->fermer_client();
  // Closing the client lets the launch's watcher clear the flag and stop the servers.
  EXPECT_TRUE(attendre_que([&] { return !partage.en_jeu->load(); }));
  EXPECT_TRUE(serveurs_arretes());
}

}  // namespace
}  // namespace vornal
