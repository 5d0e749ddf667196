#include "main/surveillance_jeu.hpp"

#include "main/evenement_jeu.hpp"
#include "main/fenetre_principale.hpp"
#include "main/journal.hpp"

namespace vornal {

void surveiller_partie(plateforme::Processus client, plateforme::Processus serveur,
                       std::shared_ptr<std::atomic<bool>> en_jeu, Application& application) {
  (void)client.attendre();
  (void)serveur.terminer();
  (void)serveur.attendre();
  // Before the event: the page answers it by asking for a new snapshot.
  en_jeu->store(false);
  journaliser("jeu ferme, serveur local arrete");
  emettre_jeu(application, {"arrete", std::nullopt});
  if (auto fenetre = fenetre_principale(application)) {
    fenetre->restaurer();
    fenetre->donner_focus();
  }
}

}  // namespace vornal
