/*
 * Holds an ordered list of paths as one concatenated text plus a vector of end offsets, so a list
 * of thousands of paths costs two allocations rather than one each. Indexing slices the text
 * between neighbouring offsets. For JSON the list is written as an array of strings and read
 * through two operation tables: `table` handles the array itself and `chemin` each string element.
 * Opening the array clears the list, every element is appended in turn, and closing it trims the
 * spare capacity left by growth.
 */
#include "maj/liste_chemins.hpp"

namespace vornal {

ListeChemins::ListeChemins(std::initializer_list<std::string_view> chemins) {
  fins_.reserve(chemins.size());
  for (std::string_view chemin : chemins) push_back(chemin);
}

ListeChemins::ListeChemins(const std::vector<std::string>& chemins) {
  fins_.reserve(chemins.size());
  for (const std::string& chemin : chemins) push_back(chemin);
}

std::string_view ListeChemins::operator[](std::size_t n) const {
  // Path n starts where path n-1 ends, and the first starts at 0. For example, "ab" then "cde"
  // give a text "abcde" with ends {2,5}, so [1] is substr(2, 3) = "cde". n must be below size().
  const std::size_t debut = n == 0 ? 0 : fins_[n - 1];
  return std::string_view(texte_).substr(debut, fins_[n] - debut);
}

void ListeChemins::push_back(std::string_view chemin) {
  texte_.append(chemin);
  // The offset is taken after the append, so it marks where this path ends.
  fins_.push_back(texte_.size());
}

void ListeChemins::clear() {
  texte_.clear();
  fins_.clear();
}

void ListeChemins::ajuster() {
  texte_.shrink_to_fit();
  fins_.shrink_to_fit();
}

}  // namespace vornal

namespace vornal::json {

void ecrire_json(Flux& f, const ListeChemins& v) {
  f.brut("[");
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) f.brut(",");
    f.chaine(v[i]);
  }
  f.brut("]");
}

namespace detail {

namespace {

ListeChemins& de(void* v) { return *static_cast<ListeChemins*>(v); }

std::string tableau_attendu() { return "tableau attendu"; }

void refuser(Lecture& l, void*, Scalaire& s) {
  l.echec("type invalide : " + decrire(s) + ", " + tableau_attendu());
}

Cible ouvrir(void* v, bool objet) {
  // Only an array gets a target. Clearing here makes a read replace the previous contents instead
  // of adding to them.
  if (objet) return {};
  de(v).clear();
  return {&Lire<ListeChemins>::table, v};
}

// Each element goes to the end of the list the frame fills.
Cible element(Lecture&, Cadre& c) { return {&Lire<ListeChemins>::chemin, c.cible.valeur}; }

// Runs once the array closes, when no more paths will be appended.
void fermer(Lecture&, Cadre& c) { de(c.cible.valeur).ajuster(); }

void lire_chemin(Lecture& l, void* v, Scalaire& s) {
  if (s.genre != Noeud::Genre::texte)
    return l.echec("type invalide : " + decrire(s) + ", chaine attendue");
  // The text is appended into the list's own buffer, so the scalar's text need not outlive this
  // call.
  de(v).push_back(*s.texte);
}

// A string element never opens anything nested.
Cible aucune_ouverture(void*, bool) { return {}; }

void rien(void*) {}

}  // namespace

const Operations Lire<ListeChemins>::table = {
    tableau_attendu, refuser, ouvrir, nullptr, element, fermer, remettre<ListeChemins>};
const Operations Lire<ListeChemins>::chemin = {[] { return std::string("chaine attendue"); },
                                               lire_chemin,
                                               aucune_ouverture,
                                               nullptr,
                                               nullptr,
                                               nullptr,
                                               rien};

}  // namespace detail

}  // namespace vornal::json
