#pragma once
// How the parser's events fill a typed value: one table of operations per
// type, chosen at compile time, driven by the reader in remplissage.cpp.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/empreinte_compacte.hpp"
#include "base/resultat.hpp"
#include "json/citation.hpp"
#include "json/description.hpp"
#include "json/noeud.hpp"

namespace vornal::json {

namespace detail {

// A scalar event of the parser: `texte` holds a string (which the reading
// may take) or the written form of a float.
struct Scalaire {
  Noeud::Genre genre = Noeud::Genre::nul;
  bool booleen = false;
  std::int64_t negatif = 0;
  std::uint64_t positif = 0;
  std::string* texte = nullptr;
};

std::string decrire(const Scalaire& s);

class Lecture;
struct Operations;

// Where the next value goes: a value of the type the operations fill, or
// nowhere (the value is skipped).
struct Cible {
  const Operations* operations = nullptr;
  void* valeur = nullptr;
};

// An open object or array.
struct Cadre {
  Cible cible;  // none: skipped
  bool objet = false;
  std::size_t compte = 0;  // values seen so far
  std::uint64_t vus = 0;   // fields of a record seen, by declaration index
  std::string attente;     // refused: the error, placed at its end
};

// How one type is filled from the parser's events. Containers the type does
// not take come back as no target from `ouvrir`.
struct Operations {
  std::string (*attendu)();  // "u32 attendu"
  void (*scalaire)(Lecture&, void* valeur, Scalaire&);
  Cible (*ouvrir)(void* valeur, bool objet);
  Cible (*cle)(Lecture&, Cadre&, std::string& cle);
  Cible (*element)(Lecture&, Cadre&);
  void (*fermer)(Lecture&, Cadre&);
  void (*remettre)(void* valeur);
};

// The reader's side the operations see: errors at the value being read.
class Lecture {
 public:
  // Records the first error at the current value.
  void echec(std::string message);
  // An error of the container being closed that comes before anything found
  // inside it.
  void imposer(std::string message);
  // The next value is skipped, then refused with this error at its end.
  void refuser_suivante(std::string message) { attente_ = std::move(message); }
  // The bytes of the document, for a container that makes room at once.
  std::size_t taille_document() const { return taille_document_; }

 protected:
  explicit Lecture(std::string_view source) : source_(source), taille_document_(source.size()) {}

  std::string_view source_;
  std::size_t taille_document_;
  std::size_t position_ = 0;
  bool echoue_ = false;
  std::string erreur_;
  std::string attente_;
};

template <class T>
struct Lire;

template <>
struct Lire<std::string> {
  static const Operations table;
};
template <>
struct Lire<bool> {
  static const Operations table;
};
template <>
struct Lire<std::uint32_t> {
  static const Operations table;
};
template <>
struct Lire<std::uint64_t> {
  static const Operations table;
};
template <>
struct Lire<std::int64_t> {
  static const Operations table;
};
template <>
struct Lire<EmpreinteCompacte> {
  static const Operations table;
};

template <class T>
Cible cible(T& valeur) {
  return {&Lire<T>::table, &valeur};
}

template <class T>
void remettre(void* v) {
  *static_cast<T*>(v) = T{};
}

template <class T>
struct Lire<std::optional<T>> {
  static std::optional<T>& de(void* v) { return *static_cast<std::optional<T>*>(v); }
  static void scalaire(Lecture& l, void* v, Scalaire& s) {
    if (s.genre == Noeud::Genre::nul) {
      de(v).reset();
      return;
    }
    Lire<T>::table.scalaire(l, &de(v).emplace(), s);
  }
  static Cible ouvrir(void* v, bool objet) {
    return Lire<T>::table.ouvrir(&de(v).emplace(), objet);
  }
  static std::string attendu() { return Lire<T>::table.attendu(); }
  static const Operations table;
};
template <class T>
const Operations Lire<std::optional<T>>::table = {
    attendu, scalaire, ouvrir, nullptr, nullptr, nullptr, remettre<std::optional<T>>};

template <class T>
struct Lire<std::vector<T>> {
  static std::vector<T>& de(void* v) { return *static_cast<std::vector<T>*>(v); }
  static std::string attendu() { return "tableau attendu"; }
  static void scalaire(Lecture& l, void*, Scalaire& s) {
    l.echec("type invalide : " + decrire(s) + ", " + attendu());
  }
  static Cible ouvrir(void* v, bool objet) {
    if (objet) return {};
    de(v).clear();
    return {&table, v};
  }
  static Cible element(Lecture&, Cadre& c) { return cible(de(c.cible.valeur).emplace_back()); }
  // Grown by doubling: a large list keeps only its own size.
  static void fermer(Lecture&, Cadre& c) { de(c.cible.valeur).shrink_to_fit(); }
  static const Operations table;
};
template <class T>
const Operations Lire<std::vector<T>>::table = {
    attendu, scalaire, ouvrir, nullptr, element, fermer, remettre<std::vector<T>>};

template <class T>
struct Lire<std::unordered_map<std::string, T>> {
  using Table = std::unordered_map<std::string, T>;
  static Table& de(void* v) { return *static_cast<Table*>(v); }
  static std::string attendu() { return "objet attendu"; }
  static void scalaire(Lecture& l, void*, Scalaire& s) {
    l.echec("type invalide : " + decrire(s) + ", " + attendu());
  }
  static Cible ouvrir(void* v, bool objet) {
    if (!objet) return {};
    de(v).clear();
    return {&table, v};
  }
  static Cible cle(Lecture& l, Cadre& c, std::string& cle) {
    Table& table = de(c.cible.valeur);
    // Room for a large map at its first key, so that it is not rehashed as
    // it grows: the record's entries, the one large map, take well over 128
    // bytes of the document each.
    if (c.compte == 0) table.reserve(l.taille_document() / 128);
    // A repeated path keeps the later entry.
    return cible(table.insert_or_assign(std::string(cle), T{}).first->second);
  }
  static void fermer(Lecture&, Cadre&) {}
  static const Operations table;
};
template <class T>
const Operations Lire<std::unordered_map<std::string, T>>::table = {
    attendu, scalaire, ouvrir, cle, nullptr, fermer, remettre<Table>};

template <class T>
constexpr std::size_t nombre_champs =
    std::tuple_size_v<std::remove_cvref_t<decltype(Description<T>::champs)>>;

// "struct Fichier with 3 elements", as error texts name a record by its size.
template <class T>
std::string nom_longueur() {
  constexpr std::size_t n = nombre_champs<T>;
  return "struct " + std::string(Description<T>::nom) + " with " + std::to_string(n) +
         (n == 1 ? " element" : " elements");
}

template <Record T>
struct Lire<T> {
  static constexpr std::size_t n = nombre_champs<T>;
  static_assert(n <= 64, "fields seen are kept in 64 bits");
  using Indices = std::make_index_sequence<n>;

  static T& de(void* v) { return *static_cast<T*>(v); }
  static std::string attendu() { return "struct " + std::string(Description<T>::nom) + " attendu"; }
  static void scalaire(Lecture& l, void*, Scalaire& s) {
    l.echec("type invalide : " + decrire(s) + ", " + attendu());
  }
  static Cible ouvrir(void* v, bool) { return {&table, v}; }

  template <std::size_t... I>
  static Cible cle_(Lecture& l, Cadre& c, const std::string& cle, std::index_sequence<I...>) {
    constexpr auto& champs = Description<T>::champs;
    Cible trouvee;
    const auto essayer = [&](const auto& champ, std::size_t indice) {
      if (champ.nom != cle) return false;
      const std::uint64_t bit = std::uint64_t{1} << indice;
      if (c.vus & bit) {
        l.refuser_suivante("cle en double `" + citer_debut(cle) + "`");
      } else {
        c.vus |= bit;
        trouvee = cible(de(c.cible.valeur).*(champ.membre));
      }
      return true;
    };
    (essayer(std::get<I>(champs), I) || ...);
    return trouvee;  // an unknown key's value is skipped
  }
  static Cible cle(Lecture& l, Cadre& c, std::string& cle) { return cle_(l, c, cle, Indices{}); }

  template <std::size_t... I>
  static Cible element_(std::size_t indice, T& v, std::index_sequence<I...>) {
    constexpr auto& champs = Description<T>::champs;
    Cible trouvee;
    ((I == indice ? (trouvee = cible(v.*(std::get<I>(champs).membre)), true) : false) || ...);
    return trouvee;  // past the last field: counted, refused at the end
  }
  static Cible element(Lecture&, Cadre& c) {
    return element_(c.compte - 1, de(c.cible.valeur), Indices{});
  }

  template <std::size_t... I>
  static void fermer_(Lecture& l, Cadre& c, std::index_sequence<I...>) {
    constexpr auto& champs = Description<T>::champs;
    if (c.objet) {
      bool manque = false;
      ((manque = manque ||
                 (!(c.vus & (std::uint64_t{1} << I)) && std::get<I>(champs).requis &&
                  (l.echec("cle manquante `" + std::string(std::get<I>(champs).nom) + "`"), true))),
       ...);
      return;
    }
    const auto longueur = [&] {
      return "longueur invalide " + std::to_string(c.compte) + ", " + nom_longueur<T>() +
             " attendu";
    };
    if (c.compte > n) return l.imposer(longueur());
    bool manque = false;
    ((manque =
          manque || (I >= c.compte && std::get<I>(champs).requis && (l.echec(longueur()), true))),
     ...);
  }
  static void fermer(Lecture& l, Cadre& c) { fermer_(l, c, Indices{}); }

  static const Operations table;
};
template <Record T>
const Operations Lire<T>::table = {attendu, scalaire, ouvrir, cle, element, fermer, remettre<T>};

// Reads the document into the value the target designates; the error text.
Resultat<void> lire_racine(std::string_view octets, Cible racine);

// The same from a file read in pieces.
Resultat<void> lire_racine_fichier(const std::filesystem::path& chemin, Cible racine);

}  // namespace detail

}  // namespace vornal::json
