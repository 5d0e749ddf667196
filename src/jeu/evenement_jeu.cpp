/*
 * Builds the `jeu` payload, etat then message, and emits it as compact JSON through the host.
 */
#include "jeu/evenement_jeu.hpp"

#include "json/ecriture.hpp"

namespace vornal {

void emettre_jeu(Hote& hote, const EvenementJeu& evenement) {
  json::Ordonne charge = json::Ordonne::object();
  charge["etat"] = evenement.etat;
  charge["message"] = json::vers_json(evenement.message);
  hote.emettre("jeu", json::texte_compact(charge));
}

}  // namespace vornal
