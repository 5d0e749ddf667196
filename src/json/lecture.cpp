/*
 * Builds a tree of Noeud values from the parser's events, run through parcourir, and words the
 * errors of both the tree and the typed reading. Constructeur keeps open containers on a stack and
 * hands each finished value to its parent or to the root. analyser then refuses a root that is not
 * an object or array, and situer turns a byte offset into a line and column.
 */
#include "json/lecture.hpp"

#include <algorithm>
#include <optional>

#include "json/citation.hpp"
#include "json/parcours.hpp"

namespace vornal::json {

namespace {

using detail::Gestionnaire;
using detail::parcourir;

// Builds the tree of `Noeud`s. Containers wait on a stack until they close,
// then move into their parent.
class Constructeur : public Gestionnaire {
 public:
  using Gestionnaire::Gestionnaire;

  bool null() { return valeur(Noeud{}); }
  bool boolean(bool b) {
    Noeud n;
    n.genre = Noeud::Genre::booleen;
    n.booleen = b;
    return valeur(std::move(n));
  }
  bool number_integer(number_integer_t x) {
    Noeud n;
    n.genre = Noeud::Genre::negatif;
    n.negatif = x;
    // Numbers are placed with fin_nombre rather than *lu_, since the parser has already read the
    // byte after them.
    return valeur(std::move(n), fin_nombre());
  }
  bool number_unsigned(number_unsigned_t x) {
    Noeud n;
    n.genre = Noeud::Genre::positif;
    n.positif = x;
    return valeur(std::move(n), fin_nombre());
  }
  bool number_float(number_float_t, const string_t& ecrit) {
    Noeud n;
    const std::size_t fin = fin_nombre();
    // When the pass with replaced numbers turned this value into zeros, its original written form
    // is kept instead of the zeros.
    if (const auto origine = remplace(fin)) {
      n.genre = Noeud::Genre::hors_double;
      n.texte = *origine;
      return valeur(std::move(n), fin);
    }
    n.genre = Noeud::Genre::flottant;
    n.texte = ecrit;
    return valeur(std::move(n), fin);
  }
  bool string(string_t& s) {
    Noeud n;
    n.genre = Noeud::Genre::texte;
    n.texte = std::move(s);
    return valeur(std::move(n));
  }
  bool start_object(std::size_t) { return ouvrir(Noeud::Genre::objet); }
  bool start_array(std::size_t) { return ouvrir(Noeud::Genre::tableau); }
  bool key(string_t& cle) {
    // Keys go to the open object's cles and its values to elements, so the two stay index-matched,
    // duplicates included.
    pile_.back().cles.push_back(std::move(cle));
    return true;
  }
  bool end_object() { return fermer(); }
  bool end_array() { return fermer(); }

  std::optional<Noeud>& racine() { return racine_; }
  // A scalar at the top is refused at its place, which only the pass that
  // follows the parser's place knows.
  bool echoue() const {
    // In the first pass this makes parcourir run again while following the place, so analyser can
    // refuse the scalar at its true end.
    return racine_ && racine_->genre != Noeud::Genre::objet &&
           racine_->genre != Noeud::Genre::tableau;
  }

 private:
  bool ouvrir(Noeud::Genre genre) {
    // Counts the container being opened, so the 128th nested level is refused.
    if (trop_profond(pile_.size() + 1)) return false;
    Noeud n;
    n.genre = genre;
    pile_.push_back(std::move(n));
    return true;
  }

  bool fermer() {
    Noeud n = std::move(pile_.back());
    pile_.pop_back();
    return valeur(std::move(n));
  }

  bool valeur(Noeud n) { return valeur(std::move(n), *lu_); }
  bool valeur(Noeud n, std::size_t position) {
    n.position = position;
    if (pile_.empty()) {
      racine_ = std::move(n);
    } else {
      pile_.back().elements.push_back(std::move(n));
    }
    return true;
  }

  std::vector<Noeud> pile_;
  std::optional<Noeud> racine_;
};

std::string decrire_valeur(Noeud::Genre genre, bool booleen, std::int64_t negatif,
                           std::uint64_t positif, std::string_view texte) {
  switch (genre) {
    case Noeud::Genre::nul:
      return "null";
    case Noeud::Genre::booleen:
      return booleen ? "booleen true" : "booleen false";
    case Noeud::Genre::negatif:
      // A "-0" arrives as the signed integer 0, so it is printed with its sign rather than as "0".
      return "entier " + (negatif == 0 ? std::string("-0") : std::to_string(negatif));
    case Noeud::Genre::positif:
      return "entier " + std::to_string(positif);
    case Noeud::Genre::flottant:
    case Noeud::Genre::hors_double:
      return "nombre " + detail::citer_debut(texte);
    case Noeud::Genre::texte:
      return "chaine \"" + detail::citer_debut(texte) + "\"";
    case Noeud::Genre::tableau:
      return "tableau";
    case Noeud::Genre::objet:
      return "objet";
  }
  return "valeur";
}

}  // namespace

std::string detail::decrire(const detail::Scalaire& s) {
  // Scalaire holds its text by pointer, which may be null; an empty text is described then.
  return decrire_valeur(s.genre, s.booleen, s.negatif, s.positif,
                        s.texte ? std::string_view(*s.texte) : "");
}

Resultat<Noeud> analyser(std::string_view octets) {
  std::optional<Constructeur> constructeur;
  if (auto lu = parcourir(octets, constructeur); !lu) return Echec(std::move(lu.error()));
  // A successful parse that set no root is refused at the document's end.
  if (!constructeur->racine())
    return Echec(situer(octets, octets.size(), "document json invalide"));
  Noeud& racine = *constructeur->racine();
  if (racine.genre != Noeud::Genre::objet && racine.genre != Noeud::Genre::tableau)
    return Echec(situer(octets, racine.position,
                        "type invalide : " + decrire(racine) + ", objet ou tableau attendu"));
  return std::move(racine);
}

std::string situer(std::string_view source, std::size_t position, std::string_view message) {
  position = std::min(position, source.size());
  std::size_t ligne = 1, debut_ligne = 0;
  for (std::size_t i = 0; i < position; ++i) {
    if (source[i] == '\n') {
      ++ligne;
      debut_ligne = i + 1;
    }
  }
  const std::size_t colonne = position - debut_ligne;
  return std::string(message) + " a la ligne " + std::to_string(ligne) + ", colonne " +
         std::to_string(colonne);
}

std::string decrire(const Noeud& n) {
  return decrire_valeur(n.genre, n.booleen, n.negatif, n.positif, n.texte);
}

}  // namespace vornal::json
