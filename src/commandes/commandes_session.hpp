#pragma once
// compte_etat (resume a stored session, or play offline) and
// compte_deconnecter (sign out).

#include "commandes/commandes.hpp"

namespace vornal {

void commande_compte_etat(Appel& appel);
void commande_compte_deconnecter(Appel& appel);

}  // namespace vornal
