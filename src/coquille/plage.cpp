/*
 * Turns one Range header into a status, a starting byte, a length and a Content-Range. Any form it
 * cannot use falls back to the whole file.
 */
#include "coquille/plage.hpp"

#include <charconv>
#include <cstdint>

namespace vornal::coquille {

namespace {

// Trims only spaces and tabs.
std::string_view rogner(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

// Digits only: from_chars alone would take a sign.
std::optional<std::uint64_t> nombre(std::string_view t) {
  if (t.empty() || t.front() < '0' || t.front() > '9') return std::nullopt;
  std::uint64_t v = 0;
  const auto [fin, err] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (err != std::errc{} || fin != t.data() + t.size()) return std::nullopt;
  return v;
}

ReponsePlage entier(std::size_t taille) { return {200, 0, taille, {}}; }

}  // namespace

ReponsePlage repondre_plage(std::optional<std::string_view> entete, std::size_t taille) {
  if (!entete) return entier(taille);
  auto t = rogner(*entete);
  if (!t.starts_with("bytes=")) return entier(taille);
  t = rogner(t.substr(6));
  if (t.find(',') != std::string_view::npos) return entier(taille);
  const auto tiret = t.find('-');
  if (tiret == std::string_view::npos) return entier(taille);
  const auto gauche = rogner(t.substr(0, tiret));
  const auto droite = rogner(t.substr(tiret + 1));

  std::uint64_t debut = 0, fin = 0;
  if (gauche.empty()) {
    // "-n": the last n bytes.
    const auto n = nombre(droite);
    if (!n) return entier(taille);
    if (*n == 0 || taille == 0) return {416, 0, 0, "bytes */" + std::to_string(taille)};
    // With a 1000-byte file, "-300" gives bytes 700 to 999. "-5000" gives the whole file, from
    // byte 0.
    debut = *n >= taille ? 0 : taille - *n;
    fin = taille - 1;
  } else {
    const auto a = nombre(gauche);
    if (!a) return entier(taille);
    debut = *a;
    if (droite.empty()) {
      // An open-ended "a-" runs to the last byte.
      fin = taille == 0 ? 0 : taille - 1;
    } else {
      const auto b = nombre(droite);
      if (!b || *b < *a) return entier(taille);
      // The end is clamped to the file. With 1000 bytes, "bytes=500-2000" gives 206, start 500,
      // length 500 and "bytes 500-999/1000".
      fin = *b >= taille ? taille - 1 : *b;
    }
    // This is checked after the end is known. A start at or past the size gets 416, so on an empty
    // file every "a-b" form does too.
    if (debut >= taille) return {416, 0, 0, "bytes */" + std::to_string(taille)};
  }
  return {
      206, static_cast<std::size_t>(debut), static_cast<std::size_t>(fin - debut + 1),
      "bytes " + std::to_string(debut) + "-" + std::to_string(fin) + "/" + std::to_string(taille)};
}

}  // namespace vornal::coquille
