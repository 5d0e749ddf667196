#pragma once

#include <optional>
#include <string>

#include "commandes/partage.hpp"

namespace vornal {

// The accounts address for one operation, from the kept manifest's proposal.
// Takes the manifest guard: never call it while holding the session lock.
std::optional<std::string> base_api_comptes(Partage& partage);

}  // namespace vornal
