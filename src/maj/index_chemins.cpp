/*
 * Indexes manifest paths two ways: an exact set of string views, and a multimap from an FNV-1a
 * hash of the case-folded text to the paths. atteint answers an exact match at once; otherwise it
 * compares only the paths that share a hash. Such candidates are confirmed on disk by meme_entree,
 * which walks both paths component by component and lists the folder wherever the spellings
 * differ. Only ASCII letters are folded.
 */
#include "maj/index_chemins.hpp"

#include <algorithm>
#include <system_error>

#include "maj/chemins_installes.hpp"

namespace vornal {

namespace fs = std::filesystem;

namespace {

char minuscule(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool egaux_sans_casse(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return minuscule(x) == minuscule(y); });
}

// FNV-1a of the lower-case text.
std::uint64_t cle_sans_casse(std::string_view texte) {
  std::uint64_t h = 14695981039346656037ull;
  for (char c : texte) {
    h ^= static_cast<unsigned char>(minuscule(c));
    h *= 1099511628211ull;
  }
  return h;
}

bool existe(const fs::path& lieu) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(lieu, ec));
}

}  // namespace

void IndexChemins::ajouter(std::string_view chemin) {
  // A duplicate text is ignored, so par_casse_ never holds the same path twice.
  if (exacts_.insert(chemin).second) par_casse_.emplace(cle_sans_casse(chemin), chemin);
}

bool IndexChemins::atteint(const fs::path& dossier, std::string_view chemin) const {
  if (exacts_.contains(chemin)) return true;
  const auto [debut, fin] = par_casse_.equal_range(cle_sans_casse(chemin));
  for (auto it = debut; it != fin; ++it) {
    // Hash collisions are removed by the full case-insensitive comparison before the disk is
    // consulted.
    if (egaux_sans_casse(it->second, chemin) && meme_entree(dossier, it->second, chemin))
      return true;
  }
  return false;
}

bool meme_entree(const fs::path& dossier, std::string_view a, std::string_view b) {
  if (!egaux_sans_casse(a, b) || !chemin_installe(dossier, a) || !chemin_installe(dossier, b))
    return false;
  fs::path lieu = dossier;
  std::size_t debut = 0;
  for (;;) {
    // Equal but for case: the separators stand at the same places.
    const std::size_t fin = std::min(a.find('/', debut), a.size());
    const std::string_view nom_a = a.substr(debut, fin - debut);
    const std::string_view nom_b = b.substr(debut, fin - debut);
    // Components that match exactly need no disk check: "Data/a.pak" against "data/a.pak" checks
    // only the first component.
    if (nom_a != nom_b) {
      if (!existe(lieu / nom_a) || !existe(lieu / nom_b)) return false;
      bool vu_a = false, vu_b = false;
      std::error_code ec;
      for (fs::directory_iterator it(lieu, ec), bout; !ec && it != bout; it.increment(ec)) {
        const std::string nom = it->path().filename().native();
        vu_a = vu_a || nom == nom_a;
        vu_b = vu_b || nom == nom_b;
      }
      // The spellings are distinct entries only when the listing shows both. A failed listing
      // counts them as one.
      if (!ec && vu_a && vu_b) return false;
    }
    lieu /= nom_a;
    if (fin == a.size()) return true;
    debut = fin + 1;
  }
}

}  // namespace vornal
