#pragma once
// The account a game is played with.

#include <optional>

#include "compte/session.hpp"

namespace vornal {

// The live session's account, else the cached offline one, else none. The
// caller holds the session lock.
std::optional<Compte> compte_pour_jouer(const EtatSession& session);

}  // namespace vornal
