#pragma once
// A sandbox for game launches: its own X server, a test game folder saved as
// the install folder, the shared state and a recording application.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commandes/partage.hpp"
#include "jeu/lancement_jeu.hpp"
#include "outils/enregistreur.hpp"
#include "outils/jeu_de_test.hpp"
#include "outils/serveur_x.hpp"

namespace vornal::test {

// Also notes the game flag at each event, as the page would read it then,
// and follows the game watchers, which run on detached threads.
class ApplicationJeu : public ApplicationEnregistree {
 public:
  explicit ApplicationJeu(std::shared_ptr<std::atomic<bool>> en_jeu) : en_jeu_(std::move(en_jeu)) {}
  void emettre(std::string_view evenement, std::string charge_json) override;
  std::shared_ptr<Fenetre> fenetre(std::string_view libelle) override;
  std::vector<bool> en_jeu_aux_evenements();
  // True once every watcher of a launched game has made its last call here
  // (the window it restores after its "arrete").
  bool surveillances_finies();

 private:
  std::shared_ptr<std::atomic<bool>> en_jeu_;
  std::mutex mutex_drapeaux_;
  std::vector<bool> drapeaux_;
  int parties_lancees_ = 0;
  int surveillances_finies_ = 0;
  // The threads that told "arrete" and have not asked for the window yet.
  std::vector<std::thread::id> surveillances_en_fin_;
};

class BacJeu : public BacAX11 {
 protected:
  void SetUp() override;
  // Ends a game still running (the watcher clears the flag), then kills
  // whatever server process is left.
  void TearDown() override;

  // The events so far, once there are at least `nombre` (bounded wait).
  std::vector<std::pair<std::string, std::string>> attendre_evenements(std::size_t nombre);
  // The launcher log as it stands.
  std::string journal_lanceur() const;
  // True once every server process the game folder saw has gone.
  bool serveurs_arretes() const;
  ParametresLancement parametres();

  Partage partage;
  // Freed once the watchers are done with it (TearDown waits for them).
  std::unique_ptr<ApplicationJeu> application;
  std::optional<JeuDeTest> jeu;
};

}  // namespace vornal::test
