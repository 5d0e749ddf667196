#pragma once
// UTF-8 as the launcher reads outside text: paths, environment values, the
// signature file, stored tokens.

#include <cstddef>
#include <string>
#include <string_view>

namespace vornal {

struct PointCode {
  char32_t valeur;     // U+FFFD for an invalid sequence
  std::size_t octets;  // bytes taken, at least 1
};

// The code point at the start of a non-empty text; an invalid sequence
// yields U+FFFD for its longest valid-looking prefix (the maximal subpart).
PointCode lire_point_code(std::string_view texte);

bool utf8_valide(std::string_view texte);

// The text with each invalid sequence replaced by U+FFFD.
std::string remplacer_utf8_invalide(std::string_view texte);

// The text, or its first bytes up to `taille` (no character cut in two)
// followed by "…".
std::string couper_utf8(std::string_view texte, std::size_t taille);

// Without leading and trailing Unicode White_Space.
std::string_view sans_blancs(std::string_view texte);

}  // namespace vornal
