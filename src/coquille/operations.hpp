#pragma once
// The shell's own operations (ipc://localhost/coquille/<nom>), one row each:
// the bridge dispatches through this table, under the permission set. The
// page's side of it is config/permissions.json and pont.js.

#include <nlohmann/json.hpp>
#include <span>
#include <string_view>

#include "base/resultat.hpp"

namespace vornal::coquille {

class Coquille;

struct Operation {
  std::string_view nom;  // "groupe:operation"
  // Called on the main loop with the page's arguments; the answer, or the
  // French text the call is rejected with.
  Resultat<nlohmann::json> (*corps)(Coquille&, std::string_view nom,
                                    const nlohmann::json& arguments);
};

// The operations this shell carries out; the others of the permission set
// are answered as not supported.
std::span<const Operation> operations_offertes();
const Operation* trouver_operation(std::string_view nom);

}  // namespace vornal::coquille
