#pragma once
// Strict reading of typed records (settings, manifest, installed-files record,
// cached account).
//
// A document is one object or array followed only by whitespace. A record is
// read from an object (known keys once each, unknown keys skipped even when
// repeated, missing keys defaulted unless required) or from an array of its
// values in declaration order. Null only stands for an optional text or
// record; unsigned integers take no sign, fraction or exponent. A number
// beyond the double range is well-formed: skipped where nothing reads it.
//
// A record type describes itself by specialising `Description`:
//
//   template <> struct json::Description<Fichier> {
//     static constexpr std::string_view nom = "Fichier";
//     static constexpr auto champs = std::tuple{json::requis("chemin", &Fichier::chemin), ...};
//   };
//
// The parser's events go straight into the record: no tree of the document
// is built. Errors are the same as a reading of the whole tree would give:
// syntax first, then the first fault in document order, except that a record
// written as a too long array is refused for its length before its elements.
// An error quotes a few dozen bytes of the document at most, and names the
// line and column where the fault lies (for a scalar at the top: its end).

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "base/resultat.hpp"
#include "json/description.hpp"
#include "json/noeud.hpp"
#include "json/remplissage.hpp"

namespace vornal::json {

// Parses the bytes into a tree with the document rules (byte-order mark, NUL
// bytes, nesting of 128 levels and trailing text refused), for free JSON
// values. The error names the line and column.
Resultat<Noeud> analyser(std::string_view octets);

// "{message} a la ligne L, colonne C" for a byte offset of `source`.
std::string situer(std::string_view source, std::size_t position, std::string_view message);

// What a node holds, in words, for error texts.
std::string decrire(const Noeud& noeud);

// Reads a whole document into T: a record, or a list or map of them.
template <class T>
Resultat<T> lire_document(std::string_view octets) {
  T valeur{};
  if (auto lu = detail::lire_racine(octets, detail::cible(valeur)); !lu)
    return Echec(std::move(lu.error()));
  return valeur;
}

// Reads a whole file into T without holding its text: the parser is fed from
// a fixed buffer. Only a document that does not read is then read whole, to
// give the error lire_document gives for it, line and column included; a file
// that cannot be read is "fichier illisible".
template <class T>
Resultat<T> lire_fichier(const std::filesystem::path& chemin) {
  T valeur{};
  if (auto lu = detail::lire_racine_fichier(chemin, detail::cible(valeur)); !lu)
    return Echec(std::move(lu.error()));
  return valeur;
}

}  // namespace vornal::json
