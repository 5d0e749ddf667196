/*
 * Decodes UTF-8 one code point at a time with lire_point_code, and the validating, replacing and
 * trimming functions walk a text by taking its result again and again. An invalid sequence comes
 * back as U+FFFD with the number of bytes it covers, never fewer than one, so every walk moves
 * forward even on bad input.
 */
#include "base/texte_utf8.hpp"

namespace vornal {

// Needs a non-empty text, since the first byte is read unchecked. The lead byte fixes the length:
// C2–DF two bytes, E0–EF three, F0–F4 four; C0, C1, F5–FF and stray continuation bytes are one
// invalid byte. Example: C3 A9 gives C3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 = U+00E9 over 2
// bytes.
PointCode lire_point_code(std::string_view s) {
  const auto o = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = o(0);
  if (b0 < 0x80) return {b0, 1};
  const std::size_t n = (b0 >= 0xC2 && b0 <= 0xDF)   ? 2
                        : (b0 >= 0xE0 && b0 <= 0xEF) ? 3
                        : (b0 >= 0xF0 && b0 <= 0xF4) ? 4
                                                     : 1;
  if (n == 1) return {U'\uFFFD', 1};
  // Narrower second-byte ranges after E0, ED, F0 and F4 reject overlong forms, surrogates and
  // values past U+10FFFF; for example E0 80 fails here and yields U+FFFD over 1 byte.
  unsigned char min = 0x80, max = 0xBF;
  if (b0 == 0xE0) min = 0xA0;
  if (b0 == 0xED) max = 0x9F;
  if (b0 == 0xF0) min = 0x90;
  if (b0 == 0xF4) max = 0x8F;
  char32_t valeur = b0 & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    const unsigned char lo = i == 1 ? min : 0x80, hi = i == 1 ? max : 0xBF;
    // A missing or out-of-range byte ends the sequence before it, so only the bytes accepted so
    // far are replaced and the next read starts at the offending byte.
    if (i >= s.size() || o(i) < lo || o(i) > hi) return {U'\uFFFD', i};
    valeur = (valeur << 6) | (o(i) & 0x3F);
  }
  return {valeur, n};
}

bool utf8_valide(std::string_view texte) {
  while (!texte.empty()) {
    const PointCode p = lire_point_code(texte);
    // A literal U+FFFD in the text (EF BF BD) is valid; only a replacement produced by bad bytes
    // fails the check.
    if (p.valeur == U'\uFFFD' && texte.substr(0, p.octets) != "\xEF\xBF\xBD") return false;
    texte.remove_prefix(p.octets);
  }
  return true;
}

std::string remplacer_utf8_invalide(std::string_view texte) {
  std::string resultat;
  resultat.reserve(texte.size());
  while (!texte.empty()) {
    const PointCode p = lire_point_code(texte);
    if (p.valeur == U'\uFFFD') {
      resultat += "\xEF\xBF\xBD";
    } else {
      resultat += texte.substr(0, p.octets);
    }
    texte.remove_prefix(p.octets);
  }
  return resultat;
}

namespace {

bool blanc(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::string couper_utf8(std::string_view texte, std::size_t taille) {
  if (texte.size() <= taille) return std::string(texte);
  std::size_t fin = taille;
  while (fin > 0 && (static_cast<unsigned char>(texte[fin]) & 0xC0) == 0x80) --fin;
  return std::string(texte.substr(0, fin)) + "…";
}

std::string_view sans_blancs(std::string_view texte) {
  std::size_t debut = 0, fin = 0, position = 0;
  bool vu = false;
  while (position < texte.size()) {
    const PointCode p = lire_point_code(texte.substr(position));
    if (!blanc(p.valeur)) {
      if (!vu) debut = position;
      vu = true;
      fin = position + p.octets;
    }
    position += p.octets;
  }
  // An empty or all-blank text gives an empty view; an invalid byte reads as U+FFFD, which is not
  // blank, so it is kept.
  return vu ? texte.substr(debut, fin - debut) : std::string_view{};
}

}  // namespace vornal
