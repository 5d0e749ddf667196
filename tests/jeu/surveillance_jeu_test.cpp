/*
 * Runs surveiller_partie on the test's thread, with a client that has already exited with status 3
 * and a shell acting as server with a sleeping child. It checks the ending: server and child gone,
 * the record removed, en_jeu cleared before the single arrete event, and then the window restored
 * and focused. Without a window only the event is sent, and the rest still happens.
 */
#include "jeu/surveillance_jeu.hpp"

#include <gtest/gtest.h>

#include "jeu/serveur_local.hpp"
#include "outils/bac_jeu.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;
using plateforme::Processus;
using test::attendre_que;
using test::processus_vivant;

class Surveillance : public test::BacJeu {
 protected:
  Processus shell(const std::string& script) {
    auto p = Processus::demarrer({"/bin/sh", {"-c", script}, racine, {}, {}, true});
    EXPECT_TRUE(p) << p.error().texte;
    return std::move(*p);
  }
  // Runs the watcher on this thread over a client that has ended and a
  // server with a child; the server's and its child's identifiers.
  std::pair<int, int> surveiller() {
    // The child's pid is written before enfant.ok is made, so once the marker exists the pid file
    // is complete.
    Processus serveur = shell("sleep 1000 & echo $! > enfant; touch enfant.ok; wait");
    EXPECT_TRUE(attendre_que([&] { return fs::exists(racine / "enfant.ok"); }));
    const int pid_serveur = serveur.identifiant();
    const int pid_enfant = std::stoi(test::lire_fichier(racine / "enfant"));
    // The flag and the record are set as a launch leaves them, so the watcher has both to undo.
    partage.en_jeu->store(true);
    noter_serveur_local(jeu->dossier(), pid_serveur);
    EXPECT_TRUE(fs::exists(fiche_serveur_local(jeu->dossier())));
    // The client shell exits at once, so this call returns only after the whole ending has run.
    surveiller_partie(shell("exit 3"), std::move(serveur), jeu->dossier(), partage.en_jeu,
                      *application);
    return {pid_serveur, pid_enfant};
  }
};

TEST_F(Surveillance, arrete_le_serveur_libere_le_drapeau_avant_l_evenement_puis_rend_la_fenetre) {
  const auto [serveur, enfant] = surveiller();
  EXPECT_FALSE(processus_vivant(serveur));
  EXPECT_TRUE(attendre_que([&] { return !processus_vivant(enfant); }));
  EXPECT_FALSE(fs::exists(fiche_serveur_local(jeu->dossier()))) << "its record goes with it";
  EXPECT_FALSE(partage.en_jeu->load());
  const auto evenements = application->evenements();
  ASSERT_EQ(evenements.size(), 1u);
  EXPECT_EQ(evenements[0].first, "jeu");
  EXPECT_EQ(evenements[0].second, R"({"etat":"arrete","message":null})");
  // A single entry, false: the flag was already clear when the event went out.
  EXPECT_EQ(application->en_jeu_aux_evenements(), std::vector<bool>{false});
  EXPECT_EQ(application->journal(),
            (std::vector<std::string>{"emettre jeu", "restaurer", "donner_focus"}));
  EXPECT_NE(journal_lanceur().find("] jeu ferme, serveur local arrete\n"), std::string::npos);
}

TEST_F(Surveillance, sans_fenetre_le_reste_se_fait_quand_meme) {
  application->retirer_fenetre();
  const auto [serveur, enfant] = surveiller();
  EXPECT_FALSE(processus_vivant(serveur));
  EXPECT_FALSE(partage.en_jeu->load());
  EXPECT_EQ(application->journal(), std::vector<std::string>{"emettre jeu"});
  EXPECT_NE(journal_lanceur().find("] jeu ferme, serveur local arrete\n"), std::string::npos);
}

}  // namespace
}  // namespace vornal
