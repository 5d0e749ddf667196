#pragma once
// Numbers as written: those beyond the double range, which the parser
// refuses even where nothing reads them, and integers written as such.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vornal::json::detail {

// Where a number lies in the source.
struct Etendue {
  std::size_t debut = 0;
  std::size_t fin = 0;
};

// Whether the text is a well-formed JSON number too large for a double (its
// value, not its precision: 1E-400 reads as zero).
bool hors_double(std::string_view t);

// The well-formed numbers outside strings whose value the parser cannot hold
// in a double (1E400, a 400-digit integer), in document order.
std::vector<Etendue> nombres_hors_double(std::string_view source);

// The source with each of those numbers replaced by a zero of the same
// length, so that every other value keeps its place.
std::string remplacer_par_zeros(std::string_view source, const std::vector<Etendue>& nombres);

// Whether a number is written without fraction or exponent.
bool est_entier_ecrit(std::string_view ecrit);

}  // namespace vornal::json::detail
