#pragma once
// The command `jouer`: decides whether a game may start now and launches it.

#include "commandes/commandes.hpp"
#include "jeu/lancement_jeu.hpp"

namespace vornal {

// The task body of the command table.
ReponsePage commande_jouer(Appel& appel);

// The checks, then the launch; the French refusal or launch failure text.
Resultat<void> jouer(Partage& partage, Application& application,
                     const CadenceLancement& cadence = {});

}  // namespace vornal
