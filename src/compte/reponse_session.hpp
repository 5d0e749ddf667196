#pragma once
// The session reply of sign-in, confirmation and renewal, and the one
// operation that applies it.

#include <nlohmann/json.hpp>

#include "compte/erreur_commande.hpp"
#include "compte/session.hpp"

namespace vornal {

// The reply's `compte`, `acces` and `renouvellement`, or "serveur".
ResultatCompte<SessionCompte> lire_reponse_session(const nlohmann::json& reponse);

// The caller holds the session lock. A malformed reply changes nothing and
// gives "serveur". Otherwise the credential and compte.json are written
// (`garder`) or erased, "compte : connecte (pseudo)" is logged and the
// session replaces any earlier one, clearing the offline account and message.
ResultatCompte<void> appliquer_session(EtatSession& etat, const nlohmann::json& reponse,
                                       bool garder);

}  // namespace vornal
