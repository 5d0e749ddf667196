#include "json/lecture.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/fichiers_texte.hpp"

namespace vornal::json {

namespace {

constexpr std::size_t profondeur_max = 128;

// What the parser asks of an iterator over the bytes it reads.
struct IterateurOctets {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;
};

// An input iterator that publishes how far the parser has read, so that each
// value can be placed in the source.
class IterateurSuivi : public IterateurOctets {
 public:
  IterateurSuivi(const char* debut, const char* p, std::size_t* lu)
      : debut_(debut), p_(p), lu_(lu) {}
  reference operator*() const { return *p_; }
  IterateurSuivi& operator++() {
    ++p_;
    *lu_ = static_cast<std::size_t>(p_ - debut_);
    return *this;
  }
  IterateurSuivi operator++(int) {
    IterateurSuivi avant = *this;
    ++*this;
    return avant;
  }
  bool operator==(const IterateurSuivi& autre) const { return p_ == autre.p_; }

 private:
  const char* debut_;
  const char* p_;
  std::size_t* lu_;
};

// A file's bytes as the parser takes them, piece after piece. What the
// reading of a whole text checks before the parser sees it ends the input
// here and marks it refused: a NUL byte, which the parser would take for the
// end, and a first byte 0xEF, which may begin a byte-order mark the parser
// would skip.
class SourceMorceaux {
 public:
  explicit SourceMorceaux(const std::filesystem::path& chemin) : lecture_(chemin) {}

  bool ouverte() const { return lecture_.ouverte(); }
  bool refusee() const { return refusee_ || lecture_.echouee(); }

  bool epuisee() {
    if (p_ != fin_) return false;
    if (refusee_) return true;
    const std::string_view morceau = lecture_.suivant();
    if (morceau.empty()) return true;
    if ((premier_ && morceau.front() == '\xEF') ||
        std::memchr(morceau.data(), '\0', morceau.size())) {
      refusee_ = true;
      return true;
    }
    premier_ = false;
    p_ = morceau.data();
    fin_ = p_ + morceau.size();
    return false;
  }
  const char& courant() const { return *p_; }
  void avancer() { ++p_; }

 private:
  LectureParMorceaux lecture_;
  const char* p_ = nullptr;
  const char* fin_ = nullptr;
  bool premier_ = true;
  bool refusee_ = false;
};

// An input iterator over that source; the default one is its end.
class IterateurMorceaux : public IterateurOctets {
 public:
  IterateurMorceaux() = default;
  explicit IterateurMorceaux(SourceMorceaux* source) : source_(source) {}
  reference operator*() const { return source_->courant(); }
  IterateurMorceaux& operator++() {
    source_->avancer();
    return *this;
  }
  IterateurMorceaux operator++(int) {
    IterateurMorceaux avant = *this;
    ++*this;
    return avant;
  }
  bool operator==(const IterateurMorceaux& autre) const { return fini() == autre.fini(); }

 private:
  bool fini() const { return !source_ || source_->epuisee(); }

  SourceMorceaux* source_ = nullptr;
};

// Where a number lies in the source.
struct Etendue {
  std::size_t debut = 0;
  std::size_t fin = 0;
};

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

// What the parser needs of a handler besides its events: the place of each
// value, the numbers the second pass replaced, and the syntax error.
class Gestionnaire {
 public:
  using number_integer_t = nlohmann::json::number_integer_t;
  using number_unsigned_t = nlohmann::json::number_unsigned_t;
  using number_float_t = nlohmann::json::number_float_t;
  using string_t = nlohmann::json::string_t;
  using binary_t = nlohmann::json::binary_t;

  Gestionnaire(std::string_view source, const std::size_t* lu,
               const std::vector<Etendue>* hors_double)
      : source_(source), lu_(lu), hors_double_(hors_double) {}

  bool binary(binary_t&) { return false; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    syntaxe_ = nettoyer(ex.what());
    depassement_ = ex.id == 406;
    return false;
  }
  std::string& syntaxe() { return syntaxe_; }
  bool depassement() const { return depassement_; }

 protected:
  // The parser reads one byte past a number to find its end.
  std::size_t fin_nombre() const {
    std::size_t p = *lu_;
    if (p > 0 && p <= source_.size() && (source_[p - 1] < '0' || source_[p - 1] > '9')) --p;
    return p;
  }

  // The written form of the number ending there when the second pass
  // replaced it.
  std::optional<std::string_view> remplace(std::size_t fin) {
    if (!hors_double_ || suivant_ >= hors_double_->size() || (*hors_double_)[suivant_].fin != fin)
      return std::nullopt;
    const Etendue& e = (*hors_double_)[suivant_++];
    return source_.substr(e.debut, e.fin - e.debut);
  }

  // Containers open around the value being read, itself included.
  bool trop_profond(std::size_t ouverts) {
    if (ouverts < profondeur_max) return false;
    syntaxe_ = "imbrication trop profonde (128 niveaux ou plus)";
    return true;
  }

  static std::string hors_double_refuse(std::string_view ecrit) {
    return "number overflow parsing '" + std::string(ecrit) + "'";
  }

  std::string_view source_;
  const std::size_t* lu_;

 private:
  // The parser's own text without its "[json.exception…] parse error at …:"
  // prefix, since the caller places the error itself.
  static std::string nettoyer(std::string texte) {
    if (auto fin = texte.find("] "); fin != std::string::npos) texte.erase(0, fin + 2);
    if (texte.starts_with("parse error")) {
      if (auto deux_points = texte.find(": "); deux_points != std::string::npos)
        texte.erase(0, deux_points + 2);
    }
    return texte;
  }

  const std::vector<Etendue>* hors_double_;
  std::size_t suivant_ = 0;
  std::string syntaxe_;
  bool depassement_ = false;
};

// Runs the parser over the document with a handler made afresh for each
// pass. The first pass does not follow the parser's place, which costs a
// store per byte: only a fault needs it, and then a second pass places it.
// The parser stops at a number beyond the double range even where nothing
// reads it, so then a pass reads a copy where those numbers are zeros of the
// same length and the handler is told where they were.
template <class G, class... Arguments>
Resultat<void> parcourir(std::string_view octets, std::optional<G>& gestionnaire,
                         Arguments&... arguments) {
  if (octets.starts_with("\xEF\xBB\xBF"))
    return Echec(situer(octets, 0, "marque d'ordre des octets refusee"));
  // A raw NUL is never valid JSON, and the parser would take it for the end.
  if (const void* nul = std::memchr(octets.data(), '\0', octets.size())) {
    const auto position = static_cast<std::size_t>(static_cast<const char*>(nul) - octets.data());
    return Echec(situer(octets, position, "octet nul"));
  }
  enum class Passe { rapide, suivie, remplacee };
  std::vector<Etendue> hors_double;
  std::string remplace;
  for (Passe passe = Passe::rapide;;) {
    const std::string_view texte = passe == Passe::remplacee ? std::string_view(remplace) : octets;
    std::size_t lu = 0;
    gestionnaire.emplace(octets, &lu, passe == Passe::remplacee ? &hors_double : nullptr,
                         arguments...);
    const char* debut = texte.data();
    bool ok = false;
    try {
      ok = passe == Passe::rapide
               ? nlohmann::json::sax_parse(debut, debut + texte.size(), &*gestionnaire)
               : nlohmann::json::sax_parse(IterateurSuivi(debut, debut, &lu),
                                           IterateurSuivi(debut, debut + texte.size(), &lu),
                                           &*gestionnaire);
    } catch (const std::exception& ex) {
      gestionnaire->syntaxe() = ex.what();
    }
    if (ok && (passe != Passe::rapide || !gestionnaire->echoue())) return {};
    if (passe != Passe::remplacee && !ok && gestionnaire->depassement()) {
      hors_double = nombres_hors_double(octets);
      if (!hors_double.empty()) {
        remplace = remplacer_par_zeros(octets, hors_double);
        passe = Passe::remplacee;
        continue;
      }
    }
    if (passe == Passe::rapide) {
      passe = Passe::suivie;
      continue;
    }
    const std::string& erreur = gestionnaire->syntaxe();
    return Echec(situer(octets, lu, erreur.empty() ? "document json invalide" : erreur));
  }
}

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
    pile_.back().cles.push_back(std::move(cle));
    return true;
  }
  bool end_object() { return fermer(); }
  bool end_array() { return fermer(); }

  std::optional<Noeud>& racine() { return racine_; }
  static bool echoue() { return false; }

 private:
  bool ouvrir(Noeud::Genre genre) {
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

// Fills a typed value from the parser's events; a semantic fault does not
// stop the parser, so that a later syntax error still wins as it must.
class Remplisseur : public Gestionnaire, public detail::Lecture {
 public:
  Remplisseur(std::string_view source, const std::size_t* lu,
              const std::vector<Etendue>* hors_double, detail::Cible racine)
      : Gestionnaire(source, lu, hors_double), Lecture(source), racine_(racine) {
    racine_.operations->remettre(racine_.valeur);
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
    s.texte = &flottant_;
    if (const auto origine = remplace(fin)) {
      // Placed where the parser itself would have refused it.
      s.genre = Noeud::Genre::hors_double;
      flottant_ = *origine;
      return scalaire(s, std::min(fin + 1, Gestionnaire::source_.size()));
    }
    s.genre = Noeud::Genre::flottant;
    flottant_ = ecrit;
    return scalaire(s, fin);
  }
  bool string(string_t& texte) {
    detail::Scalaire s;
    s.genre = Noeud::Genre::texte;
    s.texte = &texte;
    return scalaire(s, *lu_);
  }
  bool start_object(std::size_t) { return ouvrir(true); }
  bool start_array(std::size_t) { return ouvrir(false); }
  bool key(string_t& cle) {
    detail::Cadre& c = pile_.back();
    cle_ =
        c.cible.operations && !echoue_ ? c.cible.operations->cle(*this, c, cle) : detail::Cible{};
    return true;
  }
  bool end_object() { return fermer(); }
  bool end_array() { return fermer(); }

  bool echoue() const { return echoue_; }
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
    return c.cible.operations ? c.cible.operations->element(*this, c) : detail::Cible{};
  }

  bool scalaire(detail::Scalaire s, std::size_t position) {
    position_ = position;
    if (pile_.empty()) {
      echec("type invalide : " + detail::decrire(s) + ", objet ou tableau attendu");
      return true;
    }
    const detail::Cible c = prochaine();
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
    const detail::Cible c = pile_.empty() ? racine_ : prochaine();
    detail::Cadre cadre;
    cadre.objet = objet;
    if (!attente_.empty()) {
      cadre.attente = std::move(attente_);
      attente_.clear();
    } else if (c.operations) {
      cadre.cible = c.operations->ouvrir(c.valeur, objet);
      if (!cadre.cible.operations)
        cadre.attente = std::string("type invalide : ") + (objet ? "objet" : "tableau") + ", " +
                        c.operations->attendu();
    }
    pile_.push_back(std::move(cadre));
    return true;
  }

  bool fermer() {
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

bool est_entier_ecrit(std::string_view ecrit) {
  return ecrit.find_first_of(".eE") == std::string_view::npos;
}

std::string decrire_valeur(Noeud::Genre genre, bool booleen, std::int64_t negatif,
                           std::uint64_t positif, std::string_view texte) {
  switch (genre) {
    case Noeud::Genre::nul:
      return "null";
    case Noeud::Genre::booleen:
      return booleen ? "booleen true" : "booleen false";
    case Noeud::Genre::negatif:
      return "entier " + (negatif == 0 ? std::string("-0") : std::to_string(negatif));
    case Noeud::Genre::positif:
      return "entier " + std::to_string(positif);
    case Noeud::Genre::flottant:
    case Noeud::Genre::hors_double:
      return "nombre " + std::string(texte);
    case Noeud::Genre::texte:
      return "chaine \"" + std::string(texte) + "\"";
    case Noeud::Genre::tableau:
      return "tableau";
    case Noeud::Genre::objet:
      return "objet";
  }
  return "valeur";
}

template <class U>
void lire_non_signe(detail::Lecture& l, void* v, detail::Scalaire& s, const char* attendu) {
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
    case Noeud::Genre::flottant:
      if (est_entier_ecrit(*s.texte)) return refuser("valeur hors limites " + *s.texte);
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
      if (s.positif > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return l.echec("valeur hors limites " + std::to_string(s.positif) + ", i64 attendu");
      *static_cast<std::int64_t*>(v) = static_cast<std::int64_t>(s.positif);
      return;
    case Noeud::Genre::flottant:
      if (est_entier_ecrit(*s.texte))
        return l.echec("valeur hors limites " + *s.texte + ", i64 attendu");
      [[fallthrough]];
    default:
      return l.echec("type invalide : " + detail::decrire(s) + ", i64 attendu");
  }
}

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

std::string decrire(const Scalaire& s) {
  return decrire_valeur(s.genre, s.booleen, s.negatif, s.positif,
                        s.texte ? std::string_view(*s.texte) : "");
}

void Lecture::echec(std::string message) {
  if (echoue_) return;
  echoue_ = true;
  erreur_ = situer(source_, position_, message);
}

void Lecture::imposer(std::string message) {
  echoue_ = true;
  erreur_ = situer(source_, position_, message);
}

Resultat<void> lire_racine(std::string_view octets, Cible racine) {
  std::optional<Remplisseur> remplisseur;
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
      Remplisseur remplisseur({}, &lu, nullptr, racine);
      bool ok = false;
      try {
        ok = nlohmann::json::sax_parse(IterateurMorceaux(&source), IterateurMorceaux(),
                                       &remplisseur);
      } catch (const std::exception&) {
      }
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

Resultat<Noeud> analyser(std::string_view octets) {
  std::optional<Constructeur> constructeur;
  if (auto lu = parcourir(octets, constructeur); !lu) return Echec(std::move(lu.error()));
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
