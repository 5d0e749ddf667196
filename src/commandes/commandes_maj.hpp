#pragma once
// The page's commands of the update engine, run as tasks by the dispatcher.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "base/resultat.hpp"
#include "commandes/commandes.hpp"
#include "maj/parametres_maj.hpp"

namespace vornal {

void commande_installer(Appel& appel);
void commande_verifier(Appel& appel);
void commande_maj_lanceur(Appel& appel);

// The bodies, with the engine's parameters (tests shorten the delays).
void installer(Appel& appel, const ParametresMaj& parametres);
void verifier(Appel& appel, const ParametresMaj& parametres);
// `executable` is the file to replace: the running program's path.
void maj_lanceur(Appel& appel, const ParametresMaj& parametres,
                 const Resultat<std::filesystem::path>& executable);

// "1.2.3" → {1, 2, 3}; a piece that is not a plain number counts as 0.
std::vector<std::uint32_t> numeros_version(std::string_view version);

}  // namespace vornal
