#pragma once
// One JSON value as the parser saw it, for free values read as a tree.

#include <cstdint>
#include <string>
#include <vector>

namespace vornal::json {

// One value of the document as the parser saw it. Objects keep every key in
// order, repeats included.
struct Noeud {
  // `hors_double`: a well-formed number beyond the double range, its written
  // form in `texte`.
  enum class Genre : std::uint8_t {
    nul,
    booleen,
    negatif,
    positif,
    flottant,
    hors_double,
    texte,
    tableau,
    objet
  };

  Genre genre = Genre::nul;
  bool booleen = false;
  std::int64_t negatif = 0;   // any number written with a minus sign, "-0" included
  std::uint64_t positif = 0;  // an integer without sign that fits 64 bits
  std::string texte;          // a string, or the written form of a float
  std::vector<Noeud> elements;
  std::vector<std::string> cles;  // parallel to `elements` for an object
  std::size_t position = 0;       // byte offset just past the value
};

}  // namespace vornal::json
