#pragma once
// How the account commands answer the page.

#include "base/resultat.hpp"
#include "commandes/commandes.hpp"
#include "compte/erreur_commande.hpp"
#include "json/ecriture.hpp"

namespace vornal {

inline void echouer_compte(Appel& appel, const ErreurCommande& erreur) {
  appel.repondeur->echouer(json::texte_compact(erreur_vers_json(erreur)));
}

// A plain-text error: a rejected argument, or the in-game refusal.
inline void echouer_texte(Appel& appel, const std::string& texte) {
  appel.repondeur->echouer(json::chaine_json(texte));
}

}  // namespace vornal
