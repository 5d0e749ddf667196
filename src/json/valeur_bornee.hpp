#pragma once
// Free JSON values from outside (the page's call bodies, the accounts
// service's replies) held as nlohmann trees. Building and dropping a tree
// does not recurse, but writing one does: a value nested 100,000 levels deep
// would take the stack down. These read with a bound on the nesting and
// write without recursing.

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vornal::json {

// As deep as the document rules allow: 128 containers or more are refused.
inline constexpr int profondeur_valeur_max = 128;

struct FauteValeur {
  bool trop_profonde = false;  // else not one JSON value
  std::string cle;             // the top-level key under which it went too deep, if any
};

// One JSON value, only whitespace after it.
std::expected<nlohmann::json, FauteValeur> lire_valeur_bornee(std::string_view texte);

// The first `taille` bytes (or fewer, when the text is shorter) of the
// value's compact text, invalid UTF-8 replaced, at any depth and without
// writing the rest.
std::string debut_texte_compact(const nlohmann::json& valeur, std::size_t taille);

}  // namespace vornal::json
