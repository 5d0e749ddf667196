/*
 * Runs on its own thread for one game: waits for the client to end, then stops and reaps the
 * server and drops its record. After that it clears en_jeu, emits `arrete`, and restores and
 * focuses the main window.
 */
#include "jeu/surveillance_jeu.hpp"

#include "jeu/evenement_jeu.hpp"
#include "jeu/fenetre_principale.hpp"
#include "jeu/serveur_local.hpp"
#include "lanceur/journal.hpp"

namespace vornal {

void surveiller_partie(plateforme::Processus client, plateforme::Processus serveur,
                       std::filesystem::path dossier_jeu, std::shared_ptr<std::atomic<bool>> en_jeu,
                       Hote& hote) {
  (void)client.attendre();
  (void)serveur.terminer();
  (void)serveur.attendre();
  // Only once the server has been waited for.
  oublier_serveur_local(dossier_jeu);
  // Before the event: the page answers it by asking for a new snapshot.
  en_jeu->store(false);
  journaliser("jeu ferme, serveur local arrete");
  emettre_jeu(hote, {"arrete", std::nullopt});
  // The window may be gone by now; then nothing is restored.
  if (auto fenetre = fenetre_principale(hote)) {
    fenetre->restaurer();
    fenetre->donner_focus();
  }
}

}  // namespace vornal
