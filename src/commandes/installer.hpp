#pragma once
// The command `installer`: installs or repairs the game into a folder, run as
// a task by the dispatcher.

#include "commandes/commandes.hpp"
#include "maj/parametres_maj.hpp"

namespace vornal {

ReponsePage commande_installer(Appel& appel);

// The body, with the engine's parameters (tests shorten the delays).
ReponsePage installer(Appel& appel, const ParametresMaj& parametres);

}  // namespace vornal
