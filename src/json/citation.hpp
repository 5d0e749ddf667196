#pragma once
// What an error text quotes of the document: a few dozen bytes at most, so
// that a long string, key, number or run of blanks never makes a long error
// (errors travel into the log and the page).

#include <cstddef>
#include <string>
#include <string_view>

namespace vornal::json::detail {

inline constexpr std::size_t longueur_citation = 40;

// The text, or its first bytes followed by "…".
std::string citer_debut(std::string_view texte);

// The text, or "…" followed by its last bytes: where a syntax error lies.
std::string citer_fin(std::string_view texte);

}  // namespace vornal::json::detail
