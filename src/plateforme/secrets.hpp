#pragma once
// One secret of the system's credential store, named by a target and a user
// name. Each call talks to the store synchronously and may block while the
// store waits for the player (an unlock prompt): call it off the UI thread.

#include <optional>
#include <string>
#include <string_view>

#include "base/resultat.hpp"

namespace vornal::plateforme {

struct NomSecret {
  std::string_view cible;
  std::string_view utilisateur;
};

// Replaces any earlier secret of that name with these bytes.
Resultat<void> enregistrer_secret(const NomSecret& nom, std::string_view octets);

// The stored bytes, none when nothing is stored under that name.
Resultat<std::optional<std::string>> lire_secret(const NomSecret& nom);

// A missing secret is no error; one the store keeps (a locked collection) is.
Resultat<void> effacer_secret(const NomSecret& nom);

}  // namespace vornal::plateforme
