/*
 * Derives the page's view of the account from the session state. A live session's account is
 * preferred over the cached offline one, and hors_ligne holds only when the offline account is
 * used.
 */
#include "compte/etat_compte.hpp"

#include "json/ecriture.hpp"

namespace vornal {

std::optional<Compte> compte_effectif(const EtatSession& etat) {
  if (etat.session) return etat.session->compte;
  return etat.compte_hors_ligne;
}

EtatCompte construire_etat_compte(const EtatSession& etat, bool actif) {
  std::optional<Compte> compte = compte_effectif(etat);
  return EtatCompte{actif, compte.has_value(), !etat.session && etat.compte_hors_ligne.has_value(),
                    std::move(compte), etat.message};
}

std::string etat_compte_vers_json(const EtatCompte& etat) {
  return json::texte_compact(json::vers_json(etat));
}

}  // namespace vornal
