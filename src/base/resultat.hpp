#pragma once
// Errors travel as values: a French text meant for the player.

#include <expected>
#include <string>
#include <system_error>

namespace vornal {

template <class T>
using Resultat = std::expected<T, std::string>;

using Echec = std::unexpected<std::string>;

// The system's own message for an error code, then " (os error N)".
inline std::string texte_erreur_systeme(const std::error_code& code) {
  return code.message() + " (os error " + std::to_string(code.value()) + ")";
}

}  // namespace vornal
