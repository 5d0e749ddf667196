#include "coquille/permissions.hpp"

#include <algorithm>
#include <array>

namespace vornal::coquille {

Permissions::Permissions(std::span<const std::string_view> fenetres,
                         std::span<const std::string_view> operations) {
  for (auto f : fenetres) fenetres_.emplace(f);
  for (auto o : operations) operations_.emplace(o);
}

bool Permissions::permet(std::string_view fenetre, std::string_view operation) const {
  return fenetres_.contains(fenetre) && operations_.contains(operation);
}

namespace {
constexpr std::array<std::string_view, 13> offertes{
    "application:version",        "application:identifiant",
    "evenements:ecouter",         "evenements:arreter_ecoute",
    "evenements:emettre",         "fenetre:fermer",
    "fenetre:minimiser",          "fenetre:restaurer",
    "fenetre:donner_focus",       "fenetre:demarrer_deplacement",
    "fenetre:basculer_maximisation", "fenetre:basculer_maximisation_region",
    "fenetre:est_maximisee",
};
}  // namespace

std::span<const std::string_view> operations_offertes() { return offertes; }

bool operation_offerte(std::string_view operation) {
  return std::find(offertes.begin(), offertes.end(), operation) != offertes.end();
}

}  // namespace vornal::coquille
