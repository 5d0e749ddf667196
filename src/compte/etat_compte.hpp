#pragma once
// The account situation as the page receives it, and the account to play
// with.

#include <optional>
#include <string>

#include "compte/session.hpp"

namespace vornal {

struct EtatCompte {
  bool actif = false;       // an accounts address is known
  bool connecte = false;    // a live session or a cached offline account
  bool hors_ligne = false;  // no live session, but a cached account
  std::optional<Compte> compte;
  std::optional<std::string> message;
};

// The live session's account, else the offline one, else none. The caller
// holds the session lock.
std::optional<Compte> compte_effectif(const EtatSession& etat);

// The caller holds the session lock.
EtatCompte construire_etat_compte(const EtatSession& etat, bool actif);

std::string etat_compte_vers_json(const EtatCompte& etat);

}  // namespace vornal

namespace vornal::json {

template <>
struct Description<EtatCompte> {
  static constexpr std::string_view nom = "EtatCompte";
  static constexpr auto champs =
      std::tuple{requis("actif", &EtatCompte::actif), requis("connecte", &EtatCompte::connecte),
                 requis("hors_ligne", &EtatCompte::hors_ligne),
                 requis("compte", &EtatCompte::compte), requis("message", &EtatCompte::message)};
};

}  // namespace vornal::json
