#pragma once
// The error every account command hands to the page, and the launcher's own
// codes.

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vornal {

struct ErreurCommande {
  std::string code;
  std::string message;
  std::optional<std::string> champ;  // only from a service reply
  std::optional<std::string> email;  // only from a service reply
  // Why a request failed as the client saw it (libcurl's text), for the log;
  // never sent to the page.
  std::string cause = {};
};

template <class T>
using ResultatCompte = std::expected<T, ErreurCommande>;

using EchecCompte = std::unexpected<ErreurCommande>;

inline constexpr const char* message_reseau =
    "Impossible de joindre le serveur des comptes : vérifie ta connexion internet.";
inline constexpr const char* message_serveur =
    "Le serveur des comptes ne répond pas correctement : réessaie dans un moment.";
inline constexpr const char* message_inactif = "Les comptes Vornal ne sont pas encore ouverts.";

ErreurCommande erreur_reseau(std::string cause = {});
ErreurCommande erreur_serveur();
ErreurCommande erreur_inactif();

// A free JSON object (keys in ascending byte order); unset optional fields
// are left out.
nlohmann::json erreur_vers_json(const ErreurCommande& erreur);

}  // namespace vornal
