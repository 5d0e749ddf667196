#pragma once
// The sign-in and sign-up commands: each sends one request to the accounts
// service and hands back its answer; only the two that open a session touch
// the shared session, and only once their reply is in.

#include "commandes/commandes.hpp"

namespace vornal {

void commande_compte_infos(Appel& appel);
void commande_compte_pseudo(Appel& appel);
void commande_compte_inscrire(Appel& appel);
void commande_compte_verifier(Appel& appel);
void commande_compte_renvoyer(Appel& appel);
void commande_compte_connecter(Appel& appel);
void commande_compte_oubli(Appel& appel);
void commande_compte_nouveau_mdp(Appel& appel);

}  // namespace vornal
