#pragma once
// The account and session records held in memory.

#include <cstdint>
#include <optional>
#include <string>

namespace vornal {

struct Compte {
  std::int64_t id = 0;
  std::string pseudo;
  std::string email;
  std::string role;
};

struct SessionCompte {
  Compte compte;
  std::string acces;           // never written anywhere
  std::string renouvellement;  // kept in the credential store when remembered
};

struct EtatSession {
  std::optional<SessionCompte> session;
  std::optional<Compte> compte_hors_ligne;
  std::optional<std::string> message;
};

}  // namespace vornal
