/*
 * Dispatches a named call from the web view through a fixed table. Inline commands run on the
 * caller's thread before traiter_commande returns. The others go to lancer_tache with the call
 * moved into the task.
 */
#include "main/commandes.hpp"

#include <array>

#include "main/commandes_inline.hpp"
#include "main/jouer.hpp"
#include "main/taches.hpp"

namespace vornal {

namespace {

struct Commande {
  std::string_view nom;
  void (*corps)(Appel&);
  bool en_ligne;  // answered before the dispatcher returns
};

// Task commands join this table as their bodies are built.
constexpr std::array commandes{
    Commande{"etat_initial", commande_etat_initial, true}, Commande{"annuler", commande_annuler, true},
    Commande{"ouvrir", commande_ouvrir, true},             Commande{"ouvrir_lien", commande_ouvrir_lien, true},
    Commande{"notes_vues", commande_notes_vues, true},
    Commande{"jouer", commande_jouer, false},
};

}  // namespace

// Linear search by name; the first match wins. An unknown name gives false and runs nothing.
bool traiter_commande(Appel appel) {
  for (const Commande& commande : commandes) {
    if (commande.nom != appel.nom) continue;
    if (commande.en_ligne) {
      commande.corps(appel);
    } else {
      // The call is moved into the closure, so it outlives the dispatcher's frame.
      lancer_tache([corps = commande.corps, appel = std::move(appel)]() mutable { corps(appel); });
    }
    return true;
  }
  return false;
}

std::string texte_commande_inconnue(std::string_view nom) {
  return "commande inconnue : " + std::string(nom);
}

}  // namespace vornal
