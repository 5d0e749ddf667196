#pragma once
// Numbers in the engine's texts: a fixed count of decimals, a point whatever
// the locale, the nearest value with exact ties to the even digit.

#include <charconv>
#include <string>

namespace vornal {

inline std::string decimales(double valeur, int chiffres) {
  char texte[64];
  const auto fin =
      std::to_chars(texte, texte + sizeof texte, valeur, std::chars_format::fixed, chiffres);
  return std::string(texte, fin.ptr);
}

}  // namespace vornal
