#pragma once
// compte_etat (resume a stored session, or play offline) and
// compte_deconnecter (sign out).

#include <string_view>

#include "commandes/commandes.hpp"

namespace vornal {

// The sign-out's message when the system's store kept the token.
inline constexpr std::string_view message_jeton_garde =
    "Tu es déconnecté, mais ta session n'a pas pu être effacée du trousseau du système : elle ne "
    "sera pas "
    "reprise.";

ReponsePage commande_compte_etat(Appel& appel);
ReponsePage commande_compte_deconnecter(Appel& appel);

}  // namespace vornal
