#include "plateforme/chemins.hpp"

namespace vornal::plateforme {

namespace {

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when the first
// byte does not begin one. Overlong forms, surrogates and code points above
// U+10FFFF are invalid.
std::size_t sequence_valide(std::string_view s) {
  const auto o = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = o(0);
  if (b0 < 0x80) return 1;
  std::size_t n;
  unsigned char min = 0x80, max = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    if (b0 == 0xE0) min = 0xA0;
    if (b0 == 0xED) max = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    if (b0 == 0xF0) min = 0x90;
    if (b0 == 0xF4) max = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < 2 || o(1) < min || o(1) > max) return 0;
  for (std::size_t i = 2; i < n; ++i)
    if (i >= s.size() || o(i) < 0x80 || o(i) > 0xBF) return 0;
  return n;
}

// Length of the longest prefix of an incomplete sequence, so that a truncated
// character costs one replacement character, not one per byte.
std::size_t prefixe_invalide(std::string_view s) {
  const auto o = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = o(0);
  std::size_t n = (b0 >= 0xC2 && b0 <= 0xDF) ? 2 : (b0 >= 0xE0 && b0 <= 0xEF) ? 3
                : (b0 >= 0xF0 && b0 <= 0xF4) ? 4 : 1;
  unsigned char min = 0x80, max = 0xBF;
  if (b0 == 0xE0) min = 0xA0;
  if (b0 == 0xED) max = 0x9F;
  if (b0 == 0xF0) min = 0x90;
  if (b0 == 0xF4) max = 0x8F;
  std::size_t i = 1;
  for (; i < n && i < s.size(); ++i) {
    const unsigned char lo = i == 1 ? min : 0x80, hi = i == 1 ? max : 0xBF;
    if (o(i) < lo || o(i) > hi) break;
  }
  return i;
}

}  // namespace

std::string texte_chemin(const std::filesystem::path& chemin) {
  std::string_view octets = chemin.native();
  std::string texte;
  texte.reserve(octets.size());
  while (!octets.empty()) {
    if (std::size_t n = sequence_valide(octets)) {
      texte.append(octets.substr(0, n));
      octets.remove_prefix(n);
    } else {
      texte.append("\xEF\xBF\xBD");
      octets.remove_prefix(prefixe_invalide(octets));
    }
  }
  return texte;
}

bool chemin_absolu(std::string_view texte) { return !texte.empty() && texte.front() == '/'; }

}  // namespace vornal::plateforme
