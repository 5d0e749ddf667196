#pragma once
// Strict reading of typed records (settings, manifest, installed-files record,
// cached account).
//
// A document is one object or array followed only by whitespace. A record is
// read from an object (known keys once each, unknown keys skipped even when
// repeated, missing keys defaulted unless required) or from an array of its
// values in declaration order. Null only stands for an optional text or
// record; unsigned integers take no sign, fraction or exponent.
//
// A record type describes itself by specialising `Description`:
//
//   template <> struct json::Description<Fichier> {
//     static constexpr std::string_view nom = "Fichier";
//     static constexpr auto champs = std::tuple{json::requis("chemin", &Fichier::chemin), ...};
//   };

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/resultat.hpp"

namespace vornal::json {

// One value of the document as the parser saw it. Objects keep every key in
// order, repeats included, so the record reader can refuse repeated ones.
struct Noeud {
  // `hors_double`: a well-formed number beyond the double range, its written
  // form in `texte`; only a value nothing reads may hold one.
  enum class Genre : std::uint8_t { nul, booleen, negatif, positif, flottant, hors_double, texte, tableau, objet };

  Genre genre = Genre::nul;
  bool booleen = false;
  std::int64_t negatif = 0;   // any number written with a minus sign, "-0" included
  std::uint64_t positif = 0;  // an integer without sign that fits 64 bits
  std::string texte;          // a string, or the written form of a float
  std::vector<Noeud> elements;
  std::vector<std::string> cles;  // parallel to `elements` for an object
  std::size_t position = 0;       // byte offset just past the value
};

// Parses the bytes with the document rules (byte-order mark, NUL bytes,
// nesting of 128 levels and trailing text refused). The error names the line
// and column.
Resultat<Noeud> analyser(std::string_view octets);

// Carries the source text so that an error can name its line and column.
class Lecteur {
 public:
  explicit Lecteur(std::string_view source) : source_(source) {}

  // Records the first error, placed at the node; always returns false.
  bool echec(const Noeud& noeud, std::string message);
  const std::string& erreur() const { return erreur_; }

 private:
  std::string_view source_;
  std::string erreur_;
};

// "{message} a la ligne L, colonne C" for a byte offset of `source`.
std::string situer(std::string_view source, std::size_t position, std::string_view message);

// What a node holds, in words, for error texts.
std::string decrire(const Noeud& noeud);

template <class T, class M>
struct Champ {
  std::string_view nom;
  M T::*membre;
  bool requis;
};

template <class T, class M>
constexpr Champ<T, M> requis(std::string_view nom, M T::*membre) {
  return {nom, membre, true};
}

template <class T, class M>
constexpr Champ<T, M> facultatif(std::string_view nom, M T::*membre) {
  return {nom, membre, false};
}

template <class T>
struct Description;

template <class T>
concept Record = requires {
  Description<T>::nom;
  Description<T>::champs;
};

bool lire(Lecteur& l, const Noeud& n, std::string& v);
bool lire(Lecteur& l, const Noeud& n, bool& v);
bool lire(Lecteur& l, const Noeud& n, std::uint32_t& v);
bool lire(Lecteur& l, const Noeud& n, std::uint64_t& v);
bool lire(Lecteur& l, const Noeud& n, std::int64_t& v);
template <class T>
bool lire(Lecteur& l, const Noeud& n, std::optional<T>& v);
template <class T>
bool lire(Lecteur& l, const Noeud& n, std::vector<T>& v);
template <class T>
bool lire(Lecteur& l, const Noeud& n, std::unordered_map<std::string, T>& v);
template <Record T>
bool lire(Lecteur& l, const Noeud& n, T& v);

namespace detail {

template <class T>
constexpr std::size_t nombre_champs = std::tuple_size_v<std::remove_cvref_t<decltype(Description<T>::champs)>>;

// "struct Fichier with 3 elements", as error texts name a record by its size.
template <class T>
std::string nom_longueur() {
  constexpr std::size_t n = nombre_champs<T>;
  return "struct " + std::string(Description<T>::nom) + " with " + std::to_string(n) +
         (n == 1 ? " element" : " elements");
}

template <class T, std::size_t... I>
bool lire_objet(Lecteur& l, const Noeud& n, T& v, std::index_sequence<I...>) {
  constexpr auto& champs = Description<T>::champs;
  std::array<bool, sizeof...(I)> vus{};
  for (std::size_t k = 0; k < n.elements.size(); ++k) {
    const std::string& cle = n.cles[k];
    const Noeud& valeur = n.elements[k];
    bool ok = true;
    const auto essayer = [&](const auto& champ, bool& vu) {
      if (champ.nom != cle) return false;
      if (vu) {
        ok = l.echec(valeur, "cle en double `" + cle + "`");
      } else {
        vu = true;
        ok = lire(l, valeur, v.*(champ.membre));
      }
      return true;
    };
    (essayer(std::get<I>(champs), vus[I]) || ...);
    if (!ok) return false;
  }
  bool ok = true;
  ((ok = ok && (vus[I] || !std::get<I>(champs).requis ||
                l.echec(n, "cle manquante `" + std::string(std::get<I>(champs).nom) + "`"))),
   ...);
  return ok;
}

template <class T, std::size_t... I>
bool lire_tableau(Lecteur& l, const Noeud& n, T& v, std::index_sequence<I...>) {
  constexpr auto& champs = Description<T>::champs;
  const std::size_t taille = n.elements.size();
  const auto longueur_invalide = [&] {
    return l.echec(n, "longueur invalide " + std::to_string(taille) + ", " + nom_longueur<T>() +
                          " attendu");
  };
  if (taille > sizeof...(I)) return longueur_invalide();
  bool ok = true;
  ((ok = ok && (I < taille ? lire(l, n.elements[I], v.*(std::get<I>(champs).membre))
                           : (!std::get<I>(champs).requis || longueur_invalide()))),
   ...);
  return ok;
}

}  // namespace detail

template <class T>
bool lire(Lecteur& l, const Noeud& n, std::optional<T>& v) {
  if (n.genre == Noeud::Genre::nul) {
    v.reset();
    return true;
  }
  T valeur{};
  if (!lire(l, n, valeur)) return false;
  v = std::move(valeur);
  return true;
}

template <class T>
bool lire(Lecteur& l, const Noeud& n, std::vector<T>& v) {
  if (n.genre != Noeud::Genre::tableau) return l.echec(n, "type invalide : " + decrire(n) + ", tableau attendu");
  v.clear();
  v.reserve(n.elements.size());
  for (const Noeud& element : n.elements) {
    if (!lire(l, element, v.emplace_back())) return false;
  }
  return true;
}

template <class T>
bool lire(Lecteur& l, const Noeud& n, std::unordered_map<std::string, T>& v) {
  if (n.genre != Noeud::Genre::objet) return l.echec(n, "type invalide : " + decrire(n) + ", objet attendu");
  v.clear();
  v.reserve(n.elements.size());
  for (std::size_t k = 0; k < n.elements.size(); ++k) {
    T valeur{};
    if (!lire(l, n.elements[k], valeur)) return false;
    v.insert_or_assign(n.cles[k], std::move(valeur));  // a repeated path keeps the later entry
  }
  return true;
}

template <Record T>
bool lire(Lecteur& l, const Noeud& n, T& v) {
  constexpr auto indices = std::make_index_sequence<detail::nombre_champs<T>>{};
  switch (n.genre) {
    case Noeud::Genre::objet:
      return detail::lire_objet(l, n, v, indices);
    case Noeud::Genre::tableau:
      return detail::lire_tableau(l, n, v, indices);
    default:
      return l.echec(n, "type invalide : " + decrire(n) + ", struct " + std::string(Description<T>::nom) +
                            " attendu");
  }
}

// Reads a whole document into the record type T.
template <Record T>
Resultat<T> lire_document(std::string_view octets) {
  auto racine = analyser(octets);
  if (!racine) return Echec(std::move(racine.error()));
  Lecteur lecteur(octets);
  T valeur{};
  if (!lire(lecteur, *racine, valeur)) return Echec(lecteur.erreur());
  return valeur;
}

}  // namespace vornal::json
