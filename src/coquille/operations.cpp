/*
 * A table of the shell's own operations, each a name paired with a plain function. The function
 * receives the shell, the name and the page's arguments, and returns JSON or a rejection text.
 * Handlers read the shell's context, forward an event to emettre, or call a no-argument Coquille
 * method through the action template. The bridge finds a handler with trouver_operation, which
 * scans the table in order.
 */
#include "coquille/operations.hpp"

#include <array>

#include "coquille/interne.hpp"
#include "json/ecriture.hpp"

namespace vornal::coquille {

namespace {

using Reponse = Resultat<nlohmann::json>;

// Reads the "evenement" string argument shared by the event operations. When it is missing or not
// a string, the error names the operation that was called.
Resultat<std::string> evenement(std::string_view nom, const nlohmann::json& arguments) {
  auto it = arguments.find("evenement");
  if (it == arguments.end() || !it->is_string()) {
    return Echec("argument evenement manquant pour " + std::string(nom));
  }
  return it->get<std::string>();
}

Reponse version(Coquille& c, std::string_view, const nlohmann::json&) {
  return c.contexte().version;
}

Reponse identifiant(Coquille& c, std::string_view, const nlohmann::json&) {
  return c.contexte().identifiant;
}

// Delivery is to every view; the page keeps its handlers.
Reponse ecoute(Coquille&, std::string_view nom, const nlohmann::json& arguments) {
  if (auto e = evenement(nom, arguments); !e) return Echec(e.error());
  return nullptr;
}

// A missing payload is sent as the text null. Any other payload is re-serialised compactly before
// emettre passes it on.
Reponse emission(Coquille& c, std::string_view nom, const nlohmann::json& arguments) {
  const auto e = evenement(nom, arguments);
  if (!e) return Echec(e.error());
  auto charge = arguments.find("payload");
  c.emettre(*e, charge == arguments.end() ? std::string("null") : json::texte_compact(*charge));
  return nullptr;
}

Reponse maximisee(Coquille& c, std::string_view, const nlohmann::json&) {
  return c.est_maximisee();
}

// Each member function gets its own instantiation, which gives the plain function pointer that
// Operation needs. The answer is always null.
template <void (Coquille::*faire)()>
Reponse action(Coquille& c, std::string_view, const nlohmann::json&) {
  (c.*faire)();
  return nullptr;
}

// clang-format off
constexpr std::array operations{
    Operation{"application:version", version},
    Operation{"application:identifiant", identifiant},
    Operation{"evenements:ecouter", ecoute},
    Operation{"evenements:arreter_ecoute", ecoute},
    Operation{"evenements:emettre", emission},
    Operation{"fenetre:fermer", action<&Coquille::fermer>},
    Operation{"fenetre:minimiser", action<&Coquille::minimiser>},
    Operation{"fenetre:restaurer", action<&Coquille::restaurer>},
    Operation{"fenetre:donner_focus", action<&Coquille::donner_focus>},
    Operation{"fenetre:demarrer_deplacement", action<&Coquille::armer_deplacement>},
    Operation{"fenetre:basculer_maximisation", action<&Coquille::basculer_maximisation>},
    Operation{"fenetre:basculer_maximisation_region", action<&Coquille::basculer_maximisation>},
    Operation{"fenetre:est_maximisee", maximisee},
};
// clang-format on

}  // namespace

// Two pairs of names share handlers. ecouter and arreter_ecoute only check their argument, and
// both maximisation names toggle the window.
std::span<const Operation> operations_offertes() { return operations; }

// A linear scan, which is fine for a table of thirteen rows. Names outside it give null, and the
// bridge answers those as not supported.
const Operation* trouver_operation(std::string_view nom) {
  for (const Operation& operation : operations) {
    if (operation.nom == nom) return &operation;
  }
  return nullptr;
}

}  // namespace vornal::coquille
