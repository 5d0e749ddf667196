/*
 * Chooses the account to play with, preferring a live session's.
 */
#include "main/compte_jeu.hpp"

namespace vornal {

std::optional<Compte> compte_pour_jouer(const EtatSession& session) {
  if (session.session) return session.session->compte;
  return session.compte_hors_ligne;
}

}  // namespace vornal
