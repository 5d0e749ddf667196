/*
 * Fills a typed value straight from the parser's events, with no tree. Remplisseur keeps one Cadre
 * per open container, holding the Cible (operations table and pointer) being filled. Keys pick the
 * next target through the table's cle, array items through element, and scalars go to its scalaire
 * entry. The first fault is kept and parsing goes on, so a syntax error from parcourir still takes
 * precedence. lire_racine_fichier streams the file first and, on any failure, resets the target
 * and rereads the whole text through lire_racine.
 */
#include "json/remplissage.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "base/fichiers_texte.hpp"
#include "json/parcours.hpp"

namespace vornal::json {

namespace {

using detail::est_entier_ecrit;
using detail::Etendue;
using detail::Gestionnaire;
using detail::IterateurMorceaux;
using detail::parcourir;
using detail::profondeur_max;
using detail::SourceMorceaux;

// Fills a typed value from the parser's events; a semantic fault does not
// stop the parser, so that a later syntax error still wins as it must.
class Remplisseur : public Gestionnaire, public detail::Lecture {
 public:
  Remplisseur(std::string_view source, const std::size_t* lu,
              const std::vector<Etendue>* hors_double, detail::Cible racine)
      : Gestionnaire(source, lu, hors_double), Lecture(source), racine_(racine) {
    // parcourir builds a fresh handler for each pass over the same target, so the target is reset
    // here; otherwise fields filled by an earlier pass would carry into the next.
    racine_.operations->remettre(racine_.valeur);
    // trop_profond stops the stack at 127 frames, so it never reallocates.
    pile_.reserve(profondeur_max);
  }

  bool null() { return scalaire(detail::Scalaire{}, *lu_); }
  bool boolean(bool b) {
    detail::Scalaire s;
    s.genre = Noeud::Genre::booleen;
    s.booleen = b;
    return scalaire(s, *lu_);
  }
  bool number_integer(number_integer_t x) {
    detail::Scalaire s;
    s.genre = Noeud::Genre::negatif;
    s.negatif = x;
    return scalaire(s, fin_nombre());
  }
  bool number_unsigned(number_unsigned_t x) {
    detail::Scalaire s;
    s.genre = Noeud::Genre::positif;
    s.positif = x;
    return scalaire(s, fin_nombre());
  }
  bool number_float(number_float_t, const string_t& ecrit) {
    const std::size_t fin = fin_nombre();
    detail::Scalaire s;
    // The written form lives in flottant_, reused for every float, so the Scalaire can point at it
    // while the target reads it.
    s.texte = &flottant_;
    if (const auto origine = remplace(fin)) {
      // Refused where the parser itself would have refused it; at the top,
      // refused as any scalar there, at its end.
      s.genre = Noeud::Genre::hors_double;
      flottant_ = *origine;
      // Inside a container the place is one byte past the number, clamped to the source: in
      // "[1e400]" the number ends at 6 and the error lands at offset 7.
      return scalaire(s, pile_.empty() ? fin : std::min(fin + 1, Gestionnaire::source_.size()));
    }
    s.genre = Noeud::Genre::flottant;
    flottant_ = ecrit;
    return scalaire(s, fin);
  }
  bool string(string_t& texte) {
    detail::Scalaire s;
    s.genre = Noeud::Genre::texte;
    // The Scalaire points into the parser's string instead of copying it; readers copy what they
    // keep.
    s.texte = &texte;
    return scalaire(s, *lu_);
  }
  bool start_object(std::size_t) { return ouvrir(true); }
  bool start_array(std::size_t) { return ouvrir(false); }
  bool key(string_t& cle) {
    detail::Cadre& c = pile_.back();
    // After a fault, or inside a container that nothing fills, the key gets an empty Cible and its
    // value is only counted.
    cle_ =
        c.cible.operations && !echoue_ ? c.cible.operations->cle(*this, c, cle) : detail::Cible{};
    return true;
  }
  bool end_object() { return fermer(); }
  bool end_array() { return fermer(); }

  bool echoue() const { return echoue_; }
  void taille_document(std::size_t octets) { taille_document_ = octets; }
  Resultat<void> resultat() {
    if (echoue_) return Echec(std::move(erreur_));
    return {};
  }

 private:
  // The target of the value that starts (inside a container).
  detail::Cible prochaine() {
    detail::Cadre& c = pile_.back();
    ++c.compte;
    if (echoue_) return {};  // after a fault only the lengths still count
    if (c.objet) return cle_;
    // In an object the target was chosen at its key; in an array the table's element picks it,
    // after compte has been raised.
    return c.cible.operations ? c.cible.operations->element(*this, c) : detail::Cible{};
  }

  bool scalaire(detail::Scalaire s, std::size_t position) {
    position_ = position;
    if (pile_.empty()) {
      // A scalar at the top is recorded and the parse still goes on, so a syntax error later in
      // the document wins.
      echec("type invalide : " + detail::decrire(s) + ", objet ou tableau attendu");
      return true;
    }
    const detail::Cible c = prochaine();
    // A pending message in attente_ is raised at this value's place instead of reading the value.
    if (!attente_.empty()) {
      echec(std::move(attente_));
      attente_.clear();
    } else if (c.operations && s.genre == Noeud::Genre::hors_double) {
      // Whatever was expected, such a number is refused with the parser's text.
      echec(hors_double_refuse(*s.texte));
    } else if (c.operations) {
      c.operations->scalaire(*this, c.valeur, s);
    }
    return true;
  }

  bool ouvrir(bool objet) {
    if (trop_profond(pile_.size() + 1)) return false;
    // The first container fills the root target; any other takes the next target of its parent
    // frame.
    const detail::Cible c = pile_.empty() ? racine_ : prochaine();
    detail::Cadre cadre;
    cadre.objet = objet;
    if (!attente_.empty()) {
      cadre.attente = std::move(attente_);
      attente_.clear();
    } else if (c.operations) {
      // When the target cannot take this kind of container, the error waits in the frame and is
      // raised at its closing bracket.
      cadre.cible = c.operations->ouvrir(c.valeur, objet);
      if (!cadre.cible.operations)
        cadre.attente = std::string("type invalide : ") + (objet ? "objet" : "tableau") + ", " +
                        c.operations->attendu();
    }
    pile_.push_back(std::move(cadre));
    return true;
  }

  bool fermer() {
    // The place is taken just past the closing bracket, for any error raised here or by the
    // table's fermer.
    position_ = *lu_;
    detail::Cadre c = std::move(pile_.back());
    pile_.pop_back();
    if (!c.attente.empty()) {
      echec(std::move(c.attente));
    } else if (c.cible.operations) {
      c.cible.operations->fermer(*this, c);
    }
    return true;
  }

  detail::Cible racine_;
  detail::Cible cle_;
  std::vector<detail::Cadre> pile_;
  std::string flottant_;  // the written form of the last float
};

template <class U>
void lire_non_signe(detail::Lecture& l, void* v, detail::Scalaire& s, const char* attendu) {
  // Every refusal names the expected type after the reason, e.g. "valeur hors limites 4294967296,
  // u32 attendu".
  const auto refuser = [&](std::string raison) { l.echec(raison + ", " + attendu + " attendu"); };
  switch (s.genre) {
    case Noeud::Genre::positif:
      if (s.positif > std::numeric_limits<U>::max())
        return refuser("valeur hors limites " + std::to_string(s.positif));
      *static_cast<U*>(v) = static_cast<U>(s.positif);
      return;
    case Noeud::Genre::negatif:
      return refuser("valeur negative " +
                     (s.negatif == 0 ? std::string("-0") : std::to_string(s.negatif)));
    // An integer too large for 64 bits reaches here as a float written without fraction or
    // exponent, and is refused as out of range; 1.0 or 1e3 fall through to type invalide.
    case Noeud::Genre::flottant:
      if (est_entier_ecrit(*s.texte))
        return refuser("valeur hors limites " + detail::citer_debut(*s.texte));
      [[fallthrough]];
    default:
      return refuser("type invalide : " + detail::decrire(s));
  }
}

void lire_texte(detail::Lecture& l, void* v, detail::Scalaire& s) {
  if (s.genre != Noeud::Genre::texte)
    return l.echec("type invalide : " + detail::decrire(s) + ", chaine attendue");
  // A copy, not the parser's buffer: that one grew by doubling and would
  // keep up to twice the text's size for each string of the record.
  *static_cast<std::string*>(v) = *s.texte;
}

void lire_empreinte(detail::Lecture& l, void* v, detail::Scalaire& s) {
  if (s.genre != Noeud::Genre::texte)
    return l.echec("type invalide : " + detail::decrire(s) + ", chaine attendue");
  *static_cast<EmpreinteCompacte*>(v) = EmpreinteCompacte(*s.texte);
}

void lire_booleen(detail::Lecture& l, void* v, detail::Scalaire& s) {
  if (s.genre != Noeud::Genre::booleen)
    return l.echec("type invalide : " + detail::decrire(s) + ", booleen attendu");
  *static_cast<bool*>(v) = s.booleen;
}

void lire_u32(detail::Lecture& l, void* v, detail::Scalaire& s) {
  lire_non_signe<std::uint32_t>(l, v, s, "u32");
}
void lire_u64(detail::Lecture& l, void* v, detail::Scalaire& s) {
  lire_non_signe<std::uint64_t>(l, v, s, "u64");
}

void lire_i64(detail::Lecture& l, void* v, detail::Scalaire& s) {
  switch (s.genre) {
    case Noeud::Genre::negatif:
      *static_cast<std::int64_t*>(v) = s.negatif;
      return;
    case Noeud::Genre::positif:
      // Unsigned values above 9223372036854775807 are refused, e.g. "valeur hors limites
      // 9223372036854775808, i64 attendu".
      if (s.positif > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return l.echec("valeur hors limites " + std::to_string(s.positif) + ", i64 attendu");
      *static_cast<std::int64_t*>(v) = static_cast<std::int64_t>(s.positif);
      return;
    case Noeud::Genre::flottant:
      if (est_entier_ecrit(*s.texte))
        return l.echec("valeur hors limites " + detail::citer_debut(*s.texte) + ", i64 attendu");
      [[fallthrough]];
    default:
      return l.echec("type invalide : " + detail::decrire(s) + ", i64 attendu");
  }
}

// Scalar tables give no target for a container, so ouvrir records e.g. "type invalide : tableau,
// u32 attendu" and raises it at the closing bracket.
detail::Cible aucune_ouverture(void*, bool) { return {}; }

}  // namespace

namespace detail {

// Constant tables: ready before any other static initialisation reads them.
template <class T>
constexpr Operations scalaire(std::string (*attendu)(), void (*lire)(Lecture&, void*, Scalaire&)) {
  return {attendu, lire, aucune_ouverture, nullptr, nullptr, nullptr, remettre<T>};
}

const Operations Lire<std::string>::table =
    scalaire<std::string>([] { return std::string("chaine attendue"); }, lire_texte);
const Operations Lire<bool>::table =
    scalaire<bool>([] { return std::string("booleen attendu"); }, lire_booleen);
const Operations Lire<std::uint32_t>::table =
    scalaire<std::uint32_t>([] { return std::string("u32 attendu"); }, lire_u32);
const Operations Lire<std::uint64_t>::table =
    scalaire<std::uint64_t>([] { return std::string("u64 attendu"); }, lire_u64);
const Operations Lire<std::int64_t>::table =
    scalaire<std::int64_t>([] { return std::string("i64 attendu"); }, lire_i64);
const Operations Lire<EmpreinteCompacte>::table =
    scalaire<EmpreinteCompacte>([] { return std::string("chaine attendue"); }, lire_empreinte);

void Lecture::echec(std::string message) {
  // Only the first fault is kept; later ones are dropped.
  if (echoue_) return;
  echoue_ = true;
  erreur_ = situer(source_, position_, message);
}

void Lecture::imposer(std::string message) {
  // Unlike echec, this replaces any earlier fault, so a caller can make a later error win.
  echoue_ = true;
  erreur_ = situer(source_, position_, message);
}

Resultat<void> lire_racine(std::string_view octets, Cible racine) {
  std::optional<Remplisseur> remplisseur;
  // A syntax error from parcourir comes first; only a document that parses returns the first fault
  // found while filling.
  if (auto lu = parcourir(octets, remplisseur, racine); !lu) return lu;
  return remplisseur->resultat();
}

Resultat<void> lire_racine_fichier(const std::filesystem::path& chemin, Cible racine) {
  {
    SourceMorceaux source(chemin);
    if (source.ouverte()) {
      // As the first pass over a whole text: nothing is placed, so a fault
      // sends the reading to the whole text below, where it is placed.
      std::size_t lu = 0;
      // An empty source and a counter that stays at zero: nothing is placed in this pass.
      Remplisseur remplisseur({}, &lu, nullptr, racine);
      std::error_code erreur;
      const auto taille = std::filesystem::file_size(chemin, erreur);
      remplisseur.taille_document(erreur ? 0 : static_cast<std::size_t>(taille));
      bool ok = false;
      try {
        ok = nlohmann::json::sax_parse(IterateurMorceaux(&source), IterateurMorceaux(),
                                       &remplisseur);
      } catch (const std::exception&) {
      }
      // Success needs the parser to accept, the source not to have refused a piece, and no fault
      // while filling.
      if (ok && !source.refusee() && !remplisseur.echoue()) return {};
    }
  }
  // What was read so far goes before the text comes in.
  racine.operations->remettre(racine.valeur);
  const auto contenu = lire_tout(chemin);
  if (!contenu) return Echec("fichier illisible");
  return lire_racine(*contenu, racine);
}

}  // namespace detail

}  // namespace vornal::json
