#pragma once
// The renewal token of a remembered session, in the system's credential
// store under the target "Vornal/session" and the user "Vornal". A store
// that does not answer reads as no token and is not written; a call that
// blocks (a locked keyring waiting for its unlock prompt) is given up after
// `delai_jeton`.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vornal {

inline constexpr std::chrono::milliseconds delai_jeton{3000};

// Replaces any stored token. True when the store took it; a token stored
// also ends an abandoned session's mark (below).
bool enregistrer_jeton(std::string_view jeton, std::chrono::milliseconds limite = delai_jeton);

// None when nothing usable is stored: no store, no item, empty or not UTF-8.
std::optional<std::string> lire_jeton(std::chrono::milliseconds limite = delai_jeton);

// A missing token included, true when the store confirmed the removal, which
// also ends an abandoned session's mark.
bool effacer_jeton(std::chrono::milliseconds limite = delai_jeton);

// Sign-out: marks the stored session abandoned (the file session_abandonnee
// in the data folder, nothing secret in it), then removes the token. False
// when the store kept it: the mark stays, and while it stands no start
// resumes the session.
bool abandonner_jeton(std::chrono::milliseconds limite = delai_jeton);

bool jeton_abandonne();

}  // namespace vornal
