#pragma once
// compte.json in the data folder: the account of a remembered session, for
// offline play. Never a token.

#include <optional>
#include <string>

#include "compte/session.hpp"

namespace vornal {

// With an account, writes the file through a temporary file and a rename,
// readable by the user alone (the data folder created if needed); with none,
// deletes it. Every error is ignored.
void ecrire_compte_local(const std::optional<Compte>& compte);

// None when the file is missing, unreadable or not a valid Compte.
std::optional<Compte> lire_compte_local();

// The file's layout: indented by two spaces, no final line feed.
std::string texte_compte(const Compte& compte);

}  // namespace vornal
