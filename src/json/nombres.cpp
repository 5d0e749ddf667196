#include "json/nombres.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace vornal::json::detail {

// Whether the text is a well-formed JSON number too large for a double (its
// value, not its precision: 1E-400 reads as zero). Decided on the digits, so
// the locale's decimal point plays no part.
bool hors_double(std::string_view t) {
  std::size_t i = t.starts_with('-') ? 1 : 0;
  const auto chiffres = [&] {
    const std::size_t debut = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return t.substr(debut, i - debut);
  };
  const std::string_view entier = chiffres();
  if (entier.empty() || (entier.size() > 1 && entier[0] == '0')) return false;
  std::string_view fraction;
  if (i < t.size() && t[i] == '.') {
    ++i;
    fraction = chiffres();
    if (fraction.empty()) return false;
  }
  std::int64_t exposant = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    const bool negatif = i < t.size() && t[i] == '-';
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const std::string_view ecrit = chiffres();
    if (ecrit.empty()) return false;
    for (const char c : ecrit)
      exposant = std::min<std::int64_t>(exposant * 10 + (c - '0'), 1'000'000'000);
    if (negatif) exposant = -exposant;
  }
  if (i != t.size()) return false;
  // The power of ten of the first significant digit, plus one.
  const std::size_t zeros = entier.find_first_not_of('0');
  std::int64_t ordre = 0;
  if (zeros != std::string_view::npos) {
    ordre = static_cast<std::int64_t>(entier.size() - zeros);
  } else {
    const std::size_t premier = fraction.find_first_not_of('0');
    if (premier == std::string_view::npos) return false;  // zero
    ordre = -static_cast<std::int64_t>(premier);
  }
  if (ordre + exposant <= 308) return false;
  if (ordre + exposant > 309) return true;
  double valeur = 0;
  const auto lu = std::from_chars(t.data(), t.data() + t.size(), valeur);
  return lu.ec == std::errc::result_out_of_range;
}

// The well-formed numbers outside strings whose value the parser cannot hold
// in a double (1E400, a 400-digit integer), in document order.
std::vector<Etendue> nombres_hors_double(std::string_view source) {
  std::vector<Etendue> trouves;
  bool dans_chaine = false;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    if (dans_chaine) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        dans_chaine = false;
      }
      continue;
    }
    if (c == '"') {
      dans_chaine = true;
      continue;
    }
    if (c != '-' && (c < '0' || c > '9')) continue;
    std::size_t fin = i;
    while (fin < source.size() &&
           std::string_view("0123456789+-.eE").find(source[fin]) != std::string_view::npos)
      ++fin;
    const std::string_view ecrit = source.substr(i, fin - i);
    if (hors_double(ecrit)) trouves.push_back({i, fin});
    i = fin - 1;
  }
  return trouves;
}

// The source with each of those numbers replaced by a zero of the same
// length, so that every other value keeps its place.
std::string remplacer_par_zeros(std::string_view source, const std::vector<Etendue>& nombres) {
  std::string copie(source);
  for (const Etendue& e : nombres) {
    std::fill(copie.begin() + static_cast<std::ptrdiff_t>(e.debut),
              copie.begin() + static_cast<std::ptrdiff_t>(e.fin), '0');
    copie[e.debut + 1] = '.';  // "0.000": long enough, the shortest overflow being 1e309
  }
  return copie;
}

bool est_entier_ecrit(std::string_view ecrit) {
  return ecrit.find_first_of(".eE") == std::string_view::npos;
}

}  // namespace vornal::json::detail
