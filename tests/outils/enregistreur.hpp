#pragma once
// Recording stand-ins for the shell side of a command call: the responder and
// the application (events, exit requests).

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commandes/commandes.hpp"

namespace vornal::test {

struct Reponse {
  bool succes = false;
  std::string json;  // the result, or the error, as JSON text
};

class RepondeurEnregistre : public Repondeur {
 public:
  void reussir(std::string resultat_json) override { noter({true, std::move(resultat_json)}); }
  void echouer(std::string erreur_json) override { noter({false, std::move(erreur_json)}); }

  // The answer, waiting for it (bounded) when a task gives it later.
  std::optional<Reponse> attendre(std::chrono::seconds limite = std::chrono::seconds(60));
  int nombre_reponses();

 private:
  void noter(Reponse reponse);

  std::mutex mutex_;
  std::condition_variable signal_;
  std::vector<Reponse> reponses_;
};

// Holds one window labelled "main" (until `retirer_fenetre`), whose
// operations are recorded with the events, in the order they happen.
class ApplicationEnregistree : public Application {
 public:
  void emettre(std::string_view evenement, std::string charge_json) override;
  void quitter(int code) override;
  std::shared_ptr<Fenetre> fenetre(std::string_view libelle) override;

  std::vector<std::pair<std::string, std::string>> evenements();
  std::vector<int> sorties();
  // "emettre <event>" and the window's "minimiser", "restaurer",
  // "donner_focus", "fermer", oldest first.
  std::vector<std::string> journal();
  // As if the window was closed: `fenetre` finds none from now on.
  void retirer_fenetre();

 private:
  struct Journal {
    std::mutex mutex;
    std::vector<std::string> lignes;
    void noter(std::string ligne);
  };
  class FenetreEnregistree;

  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> evenements_;
  std::vector<int> sorties_;
  bool fenetre_presente_ = true;
  // Shared with the windows handed out, which may outlive a call.
  std::shared_ptr<Journal> journal_ = std::make_shared<Journal>();
};

// Runs one call through the dispatcher. `reconnu` tells whether the name was
// a command; `reponse` is the (awaited) answer when there was one.
struct ResultatAppel {
  bool reconnu = false;
  std::optional<Reponse> reponse;
};
ResultatAppel appeler(Partage& partage, Application& application, std::string nom,
                      nlohmann::json arguments = nlohmann::json::object());

}  // namespace vornal::test
