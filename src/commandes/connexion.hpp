#pragma once
// The sign-in and sign-up commands: each sends one request to the accounts
// service and hands back its answer; only the two that open a session touch
// the shared session, and only once their reply is in.

#include "commandes/commandes.hpp"

namespace vornal {

ReponsePage commande_compte_infos(Appel& appel);
ReponsePage commande_compte_pseudo(Appel& appel);
ReponsePage commande_compte_inscrire(Appel& appel);
ReponsePage commande_compte_verifier(Appel& appel);
ReponsePage commande_compte_renvoyer(Appel& appel);
ReponsePage commande_compte_connecter(Appel& appel);
ReponsePage commande_compte_oubli(Appel& appel);
ReponsePage commande_compte_nouveau_mdp(Appel& appel);

}  // namespace vornal
