#pragma once
// The launcher file the self-update last refused, kept in the data folder
// (lanceur_refuse.json) so that the same object is not fetched again at every
// start; another object announced replaces it.

#include <optional>
#include <string>

#include "json/lecture.hpp"

namespace vornal {

struct RefusLanceur {
  std::string sha256;
  std::string raison;  // the text the page was shown
};

// The record, or none when it is missing or unreadable.
std::optional<RefusLanceur> lire_refus_lanceur();

// Saved by a rename; a failure is ignored (the object is only fetched again).
void enregistrer_refus_lanceur(const RefusLanceur& refus);

}  // namespace vornal

namespace vornal::json {

template <>
struct Description<RefusLanceur> {
  static constexpr std::string_view nom = "RefusLanceur";
  static constexpr auto champs =
      std::tuple{requis("sha256", &RefusLanceur::sha256), requis("raison", &RefusLanceur::raison)};
};

}  // namespace vornal::json
