#pragma once
// The command `verifier`: fetches the manifest and says what an update would
// fetch, run as a task by the dispatcher.

#include <cstdint>
#include <string_view>
#include <vector>

#include "commandes/commandes.hpp"
#include "maj/parametres_maj.hpp"

namespace vornal {

ReponsePage commande_verifier(Appel& appel);

// The body, with the engine's parameters (tests shorten the delays).
ReponsePage verifier(Appel& appel, const ParametresMaj& parametres);

// "1.2.3" → {1, 2, 3}; a piece that is not a plain number counts as 0.
std::vector<std::uint32_t> numeros_version(std::string_view version);

}  // namespace vornal
