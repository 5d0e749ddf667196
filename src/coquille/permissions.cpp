/*
 * Keeps the permitted window labels and operation names as ordered sets, and allows a call only
 * when both its window and its operation are present.
 */
#include "coquille/permissions.hpp"

namespace vornal::coquille {

Permissions::Permissions(std::span<const std::string_view> fenetres,
                         std::span<const std::string_view> operations) {
  for (auto f : fenetres) fenetres_.emplace(f);
  for (auto o : operations) operations_.emplace(o);
}

bool Permissions::permet(std::string_view fenetre, std::string_view operation) const {
  return fenetres_.contains(fenetre) && operations_.contains(operation);
}

}  // namespace vornal::coquille
