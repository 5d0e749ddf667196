#pragma once
// The command `maj_lanceur`: replaces the launcher by the announced one and
// starts it, run as a task by the dispatcher.

#include <filesystem>

#include "commandes/commandes.hpp"
#include "maj/parametres_maj.hpp"

namespace vornal {

ReponsePage commande_maj_lanceur(Appel& appel);

// The body. `executable` is the file to replace: the running program's path.
ReponsePage maj_lanceur(Appel& appel, const ParametresMaj& parametres,
                        const Resultat<std::filesystem::path>& executable);

}  // namespace vornal
