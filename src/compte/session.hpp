#pragma once
// The account and session records held in memory.

#include <cstdint>
#include <optional>
#include <string>

#include "json/lecture.hpp"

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

namespace vornal::json {

template <>
struct Description<Compte> {
  static constexpr std::string_view nom = "Compte";
  static constexpr auto champs =
      std::tuple{requis("id", &Compte::id), requis("pseudo", &Compte::pseudo),
                 facultatif("email", &Compte::email), facultatif("role", &Compte::role)};
};

}  // namespace vornal::json
