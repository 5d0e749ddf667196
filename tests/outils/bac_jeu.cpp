/*
 * Records, for each event the application emits, whether a game was in progress, and counts games
 * started against game watchers that finished. BacJeu adds to the X11 sandbox a game folder and
 * saved settings pointing to it. A watcher counts as finished when the thread that emitted the
 * stopped state later asks for a window, and TearDown waits for that after closing the client.
 */
#include "outils/bac_jeu.hpp"

#include "jeu/serveur_local.hpp"
#include "lanceur/reglages.hpp"
#include "plateforme/programmes_jeu.hpp"

namespace vornal::test {

void ApplicationJeu::emettre(std::string_view evenement, std::string charge_json) {
  {
    std::lock_guard verrou(mutex_drapeaux_);
    // Read before forwarding, so each entry is the flag's value at the moment of that event.
    drapeaux_.push_back(en_jeu_->load());
    // Matching is on text in the JSON, so only the exact form "etat":"en_cours" without spaces is
    // counted.
    if (evenement == "jeu" && charge_json.find(R"("etat":"en_cours")") != std::string::npos)
      ++parties_lancees_;
    if (evenement == "jeu" && charge_json.find(R"("etat":"arrete")") != std::string::npos)
      surveillances_en_fin_.push_back(std::this_thread::get_id());
  }
  ApplicationEnregistree::emettre(evenement, std::move(charge_json));
}

std::shared_ptr<Fenetre> ApplicationJeu::fenetre(std::string_view libelle) {
  auto trouvee = ApplicationEnregistree::fenetre(libelle);
  std::lock_guard verrou(mutex_drapeaux_);
  // Only a thread that earlier emitted a stopped state counts, and only once however many such
  // events it emitted.
  if (std::erase(surveillances_en_fin_, std::this_thread::get_id()) > 0) ++surveillances_finies_;
  return trouvee;
}

bool ApplicationJeu::surveillances_finies() {
  std::lock_guard verrou(mutex_drapeaux_);
  // With no game started this is true at once.
  return surveillances_finies_ >= parties_lancees_;
}

std::vector<bool> ApplicationJeu::en_jeu_aux_evenements() {
  std::lock_guard verrou(mutex_drapeaux_);
  return drapeaux_;
}

void BacJeu::SetUp() {
  BacAX11::SetUp();
  if (HasFatalFailure()) return;
  // The launcher takes whatever answers on the game port for its server.
  ASSERT_TRUE(attendre_que([] { return !serveur_local_present(); }))
      << "le port du serveur local est tenu par un autre programme";
  // The application shares partage.en_jeu, so its records follow the same flag the launcher sets.
  application = std::make_unique<ApplicationJeu>(partage.en_jeu);
  jeu.emplace(racine / "Vornal");
  enregistrer_reglages({jeu->dossier().string(), 0, std::nullopt});
}

void BacJeu::TearDown() {
  if (jeu) {
    jeu->fermer_client();
    // The result is ignored: teardown goes on even if the flag stays set after the wait.
    attendre_que([&] { return !partage.en_jeu->load(); });
    jeu.reset();
  }
  if (application) {
    EXPECT_TRUE(attendre_que([&] { return application->surveillances_finies(); }))
        << "une surveillance de partie tient encore l'application";
  }
  BacAX11::TearDown();
}

std::vector<std::pair<std::string, std::string>> BacJeu::attendre_evenements(std::size_t nombre) {
  attendre_que([&] { return application->evenements().size() >= nombre; });
  return application->evenements();
}

std::string BacJeu::journal_lanceur() const {
  return lire_fichier(dossier_donnees() / "journal.txt");
}

bool BacJeu::serveurs_arretes() const {
  // True only once every server pid recorded by the game double has stopped, or false when the
  // wait gives up.
  return attendre_que([&] {
    for (int pid : jeu->pids_serveur()) {
      if (processus_vivant(pid)) return false;
    }
    return true;
  });
}

ParametresLancement BacJeu::parametres() {
  return {plateforme::chemin_interpreteur(jeu->dossier()),
          plateforme::chemin_client_jeu(jeu->dossier()),
          jeu->dossier(),
          std::nullopt,
          partage.en_jeu,
          *application};
}

}  // namespace vornal::test
