#include "json/lecture.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>

namespace vornal::json {

namespace {

constexpr std::size_t profondeur_max = 128;

// An input iterator that publishes how far the parser has read, so that each
// value can be placed in the source.
class IterateurSuivi {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  IterateurSuivi(const char* debut, const char* p, std::size_t* lu) : debut_(debut), p_(p), lu_(lu) {}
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

// Builds the tree of `Noeud`s. Containers wait on a stack until they close,
// then move into their parent.
class Constructeur {
 public:
  using number_integer_t = nlohmann::json::number_integer_t;
  using number_unsigned_t = nlohmann::json::number_unsigned_t;
  using number_float_t = nlohmann::json::number_float_t;
  using string_t = nlohmann::json::string_t;
  using binary_t = nlohmann::json::binary_t;

  Constructeur(std::string_view source, const std::size_t* lu,
               const std::vector<Etendue>* hors_double = nullptr)
      : source_(source), lu_(lu), hors_double_(hors_double) {}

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
    if (hors_double_ && suivant_hors_double_ < hors_double_->size() &&
        (*hors_double_)[suivant_hors_double_].fin == fin) {
      const Etendue& e = (*hors_double_)[suivant_hors_double_++];
      n.genre = Noeud::Genre::hors_double;
      n.texte = source_.substr(e.debut, e.fin - e.debut);
      // Placed where the parser itself reported it, one byte on.
      return valeur(std::move(n), std::min(fin + 1, source_.size()));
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
  bool binary(binary_t&) { return false; }
  bool start_object(std::size_t) { return ouvrir(Noeud::Genre::objet); }
  bool start_array(std::size_t) { return ouvrir(Noeud::Genre::tableau); }
  bool key(string_t& cle) {
    pile_.back().cles.push_back(std::move(cle));
    return true;
  }
  bool end_object() { return fermer(); }
  bool end_array() { return fermer(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    erreur_ = nettoyer(ex.what());
    depassement_ = ex.id == 406;
    return false;
  }
  bool depassement() const { return depassement_; }

  std::optional<Noeud>& racine() { return racine_; }
  std::string& erreur() { return erreur_; }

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

  bool ouvrir(Noeud::Genre genre) {
    if (pile_.size() + 1 >= profondeur_max) {
      erreur_ = "imbrication trop profonde (128 niveaux ou plus)";
      return false;
    }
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

  // The parser reads one byte past a number to find its end.
  std::size_t fin_nombre() const {
    std::size_t p = *lu_;
    if (p > 0 && p <= source_.size() && (source_[p - 1] < '0' || source_[p - 1] > '9')) --p;
    return p;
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

  std::string_view source_;
  const std::size_t* lu_;
  const std::vector<Etendue>* hors_double_;
  std::size_t suivant_hors_double_ = 0;
  bool depassement_ = false;
  std::vector<Noeud> pile_;
  std::optional<Noeud> racine_;
  std::string erreur_;
};

bool est_entier_ecrit(std::string_view ecrit) {
  return ecrit.find_first_of(".eE") == std::string_view::npos;
}

template <class U>
bool lire_non_signe(Lecteur& l, const Noeud& n, U& v, const char* attendu) {
  const auto refuser = [&](std::string raison) { return l.echec(n, raison + ", " + attendu + " attendu"); };
  switch (n.genre) {
    case Noeud::Genre::positif:
      if (n.positif > std::numeric_limits<U>::max())
        return refuser("valeur hors limites " + std::to_string(n.positif));
      v = static_cast<U>(n.positif);
      return true;
    case Noeud::Genre::negatif:
      return refuser("valeur negative " + (n.negatif == 0 ? std::string("-0") : std::to_string(n.negatif)));
    default:
      return refuser("type invalide : " + decrire(n));
  }
}

}  // namespace

Resultat<Noeud> analyser(std::string_view octets) {
  if (octets.starts_with("\xEF\xBB\xBF")) return Echec(situer(octets, 0, "marque d'ordre des octets refusee"));
  // A raw NUL is never valid JSON, and the parser would take it for the end.
  if (const void* nul = std::memchr(octets.data(), '\0', octets.size())) {
    const auto position = static_cast<std::size_t>(static_cast<const char*>(nul) - octets.data());
    return Echec(situer(octets, position, "octet nul"));
  }
  // The parser stops at a number beyond the double range even where nothing
  // reads it; the second pass gives those numbers a node of their own.
  std::vector<Etendue> hors_double;
  std::string remplace;
  for (int passe = 0;; ++passe) {
    const std::string_view lu_ici = passe == 0 ? octets : std::string_view(remplace);
    std::size_t lu = 0;
    Constructeur constructeur(octets, &lu, passe == 0 ? nullptr : &hors_double);
    const char* debut = lu_ici.data();
    bool ok = false;
    try {
      ok = nlohmann::json::sax_parse(IterateurSuivi(debut, debut, &lu),
                                     IterateurSuivi(debut, debut + lu_ici.size(), &lu),
                                     &constructeur);
    } catch (const std::exception& ex) {
      constructeur.erreur() = ex.what();
    }
    if (!ok && passe == 0 && constructeur.depassement()) {
      hors_double = nombres_hors_double(octets);
      if (!hors_double.empty()) {
        remplace = remplacer_par_zeros(octets, hors_double);
        continue;
      }
    }
    if (!ok || !constructeur.racine()) {
      std::string& erreur = constructeur.erreur();
      return Echec(situer(octets, lu, erreur.empty() ? "document json invalide" : erreur));
    }
    Noeud& racine = *constructeur.racine();
    if (racine.genre != Noeud::Genre::objet && racine.genre != Noeud::Genre::tableau)
      return Echec(situer(octets, racine.position,
                          "type invalide : " + decrire(racine) + ", objet ou tableau attendu"));
    return std::move(racine);
  }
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
  return std::string(message) + " a la ligne " + std::to_string(ligne) + ", colonne " + std::to_string(colonne);
}

bool Lecteur::echec(const Noeud& noeud, std::string message) {
  // Whatever was expected, such a number is refused with the parser's text.
  if (noeud.genre == Noeud::Genre::hors_double)
    message = "number overflow parsing '" + noeud.texte + "'";
  if (erreur_.empty()) erreur_ = situer(source_, noeud.position, message);
  return false;
}

std::string decrire(const Noeud& n) {
  switch (n.genre) {
    case Noeud::Genre::nul:
      return "null";
    case Noeud::Genre::booleen:
      return n.booleen ? "booleen true" : "booleen false";
    case Noeud::Genre::negatif:
      return "entier " + (n.negatif == 0 ? std::string("-0") : std::to_string(n.negatif));
    case Noeud::Genre::positif:
      return "entier " + std::to_string(n.positif);
    case Noeud::Genre::flottant:
    case Noeud::Genre::hors_double:
      return "nombre " + n.texte;
    case Noeud::Genre::texte:
      return "chaine \"" + n.texte + "\"";
    case Noeud::Genre::tableau:
      return "tableau";
    case Noeud::Genre::objet:
      return "objet";
  }
  return "valeur";
}

bool lire(Lecteur& l, const Noeud& n, std::string& v) {
  if (n.genre != Noeud::Genre::texte) return l.echec(n, "type invalide : " + decrire(n) + ", chaine attendue");
  v = n.texte;
  return true;
}

bool lire(Lecteur& l, const Noeud& n, bool& v) {
  if (n.genre != Noeud::Genre::booleen) return l.echec(n, "type invalide : " + decrire(n) + ", booleen attendu");
  v = n.booleen;
  return true;
}

bool lire(Lecteur& l, const Noeud& n, std::uint32_t& v) {
  if (n.genre == Noeud::Genre::flottant && est_entier_ecrit(n.texte))
    return l.echec(n, "valeur hors limites " + n.texte + ", u32 attendu");
  return lire_non_signe(l, n, v, "u32");
}

bool lire(Lecteur& l, const Noeud& n, std::uint64_t& v) {
  if (n.genre == Noeud::Genre::flottant && est_entier_ecrit(n.texte))
    return l.echec(n, "valeur hors limites " + n.texte + ", u64 attendu");
  return lire_non_signe(l, n, v, "u64");
}

bool lire(Lecteur& l, const Noeud& n, std::int64_t& v) {
  switch (n.genre) {
    case Noeud::Genre::negatif:
      v = n.negatif;
      return true;
    case Noeud::Genre::positif:
      if (n.positif > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return l.echec(n, "valeur hors limites " + std::to_string(n.positif) + ", i64 attendu");
      v = static_cast<std::int64_t>(n.positif);
      return true;
    case Noeud::Genre::flottant:
      if (est_entier_ecrit(n.texte)) return l.echec(n, "valeur hors limites " + n.texte + ", i64 attendu");
      [[fallthrough]];
    default:
      return l.echec(n, "type invalide : " + decrire(n) + ", i64 attendu");
  }
}

}  // namespace vornal::json
