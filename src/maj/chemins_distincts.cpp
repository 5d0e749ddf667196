#include "maj/chemins_distincts.hpp"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string_view>

namespace vornal {

namespace {

// The order the check sorts by: case folded, and "/" before any other
// character, so the paths under a folder come right after the folder's own
// text.
unsigned char rang(char c) {
  if (c == '/') return 0;
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c - 'A' + 'a');
  return static_cast<unsigned char>(c);
}

bool avant(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return rang(x) < rang(y); });
}

// Whether `b`, in the check's order, begins with `a`.
bool commence_par(std::string_view b, std::string_view a) {
  return b.size() >= a.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return rang(x) == rang(y); });
}

}  // namespace

Resultat<void> verifier_chemins_distincts(const std::vector<Fichier>& fichiers) {
  std::vector<std::uint32_t> ordre(fichiers.size());
  std::iota(ordre.begin(), ordre.end(), std::uint32_t{0});
  const auto par_chemin = [&](std::uint32_t a, std::uint32_t b) {
    return avant(fichiers[a].chemin, fichiers[b].chemin);
  };
  // Stable: of two spellings of one path, the one listed first comes first.
  // A list published in that order is only checked for it.
  if (!std::is_sorted(ordre.begin(), ordre.end(), par_chemin))
    std::stable_sort(ordre.begin(), ordre.end(), par_chemin);
  for (std::size_t i = 1; i < ordre.size(); ++i) {
    const std::string& a = fichiers[ordre[i - 1]].chemin;
    const std::string& b = fichiers[ordre[i]].chemin;
    if (!commence_par(b, a)) continue;
    if (b.size() == a.size()) return Echec("chemin en double : " + (a == b ? a : a + ", " + b));
    if (b[a.size()] == '/') return Echec("chemin a la fois fichier et dossier : " + a);
  }
  return {};
}

}  // namespace vornal
