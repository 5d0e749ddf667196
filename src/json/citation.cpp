/*
 * Shortens quoted document text to longueur_citation bytes for error messages: from the front
 * through couper_utf8, or from the back here, with "…" marking the cut.
 */
#include "json/citation.hpp"

#include "base/texte_utf8.hpp"

namespace vornal::json::detail {

namespace {

bool suite_utf8(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string citer_debut(std::string_view texte) { return couper_utf8(texte, longueur_citation); }

std::string citer_fin(std::string_view texte) {
  if (texte.size() <= longueur_citation) return std::string(texte);
  // Stepping past UTF-8 continuation bytes keeps the quote from starting in the middle of a
  // character.
  std::size_t debut = texte.size() - longueur_citation;
  while (debut < texte.size() && suite_utf8(texte[debut])) ++debut;
  // The parser spells control bytes "<U+000A>": none is kept cut in two.
  if (const std::size_t ferme = texte.find('>', debut);
      ferme != std::string_view::npos && ferme < debut + 8 && texte.find('<', debut) > ferme)
    debut = ferme + 1;
  return "…" + std::string(texte.substr(debut));
}

}  // namespace vornal::json::detail
