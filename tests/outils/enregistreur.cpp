/*
 * Records what the code under test does to its application and its replies. Events and exit codes
 * go into vectors under a mutex, and a shared Journal interleaves emitted events with window calls
 * in order. appeler runs one command through traiter_commande with a RepondeurEnregistre and waits
 * for its first reply.
 */
#include "outils/enregistreur.hpp"

#include <memory>

namespace vornal::test {

void RepondeurEnregistre::noter(Reponse reponse) {
  {
    std::lock_guard verrou(mutex_);
    reponses_.push_back(std::move(reponse));
  }
  // Notified after the lock is released, so woken waiters do not block on it at once.
  signal_.notify_all();
}

std::optional<Reponse> RepondeurEnregistre::attendre(std::chrono::seconds limite) {
  std::unique_lock verrou(mutex_);
  // The predicate covers spurious wakeups and replies noted before the wait. The first reply is
  // returned as a copy and stays stored, so nombre_reponses still counts it.
  if (!signal_.wait_for(verrou, limite, [&] { return !reponses_.empty(); })) return std::nullopt;
  return reponses_.front();
}

int RepondeurEnregistre::nombre_reponses() {
  std::lock_guard verrou(mutex_);
  return static_cast<int>(reponses_.size());
}

void ApplicationEnregistree::Journal::noter(std::string ligne) {
  std::lock_guard verrou(mutex);
  lignes.push_back(std::move(ligne));
}

class ApplicationEnregistree::FenetreEnregistree : public Fenetre {
 public:
  // Holds the Journal by shared_ptr, so a window kept by the code under test stays usable after
  // the application goes.
  explicit FenetreEnregistree(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
  void minimiser() override { journal_->noter("minimiser"); }
  void restaurer() override { journal_->noter("restaurer"); }
  void donner_focus() override { journal_->noter("donner_focus"); }
  void fermer() override { journal_->noter("fermer"); }

 private:
  std::shared_ptr<Journal> journal_;
};

void ApplicationEnregistree::emettre(std::string_view evenement, std::string charge_json) {
  std::lock_guard verrou(mutex_);
  evenements_.emplace_back(std::string(evenement), std::move(charge_json));
  // Written while mutex_ is held, so concurrent emitters add events and journal lines in the same
  // order.
  journal_->noter("emettre " + std::string(evenement));
}

std::shared_ptr<Fenetre> ApplicationEnregistree::fenetre(std::string_view libelle) {
  std::lock_guard verrou(mutex_);
  // Only "main", and only until retirer_fenetre. Each call hands out a new window object writing
  // to the same journal.
  if (!fenetre_presente_ || libelle != "main") return nullptr;
  return std::make_shared<FenetreEnregistree>(journal_);
}

void ApplicationEnregistree::retirer_fenetre() {
  std::lock_guard verrou(mutex_);
  fenetre_presente_ = false;
}

std::vector<std::string> ApplicationEnregistree::journal() {
  std::lock_guard verrou(journal_->mutex);
  return journal_->lignes;
}

void ApplicationEnregistree::quitter(int code) {
  std::lock_guard verrou(mutex_);
  sorties_.push_back(code);
}

std::vector<std::pair<std::string, std::string>> ApplicationEnregistree::evenements() {
  std::lock_guard verrou(mutex_);
  return evenements_;
}

std::vector<int> ApplicationEnregistree::sorties() {
  std::lock_guard verrou(mutex_);
  return sorties_;
}

ResultatAppel appeler(Partage& partage, Application& application, std::string nom,
                      nlohmann::json arguments) {
  auto repondeur = std::make_shared<RepondeurEnregistre>();
  ResultatAppel resultat;
  resultat.reconnu = traiter_commande(
      Appel{std::move(nom), std::move(arguments), repondeur, partage, application});
  // An unrecognised command gets no wait. On a timeout `reponse` stays empty.
  if (resultat.reconnu) resultat.reponse = repondeur->attendre();
  return resultat;
}

}  // namespace vornal::test
