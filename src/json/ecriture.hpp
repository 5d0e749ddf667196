#pragma once
// Writing records back as JSON, fields in declaration order.

#include <array>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/empreinte_compacte.hpp"
#include "json/lecture.hpp"

namespace vornal::json {

using Ordonne = nlohmann::ordered_json;

inline Ordonne vers_json(const std::string& v) { return v; }
inline Ordonne vers_json(bool v) { return v; }
inline Ordonne vers_json(std::uint32_t v) { return v; }
inline Ordonne vers_json(std::uint64_t v) { return v; }
inline Ordonne vers_json(std::int64_t v) { return v; }
inline Ordonne vers_json(const EmpreinteCompacte& v) { return v.texte(); }
template <class T>
Ordonne vers_json(const std::optional<T>& v);
template <class T>
Ordonne vers_json(const std::vector<T>& v);
template <class T>
Ordonne vers_json(const std::unordered_map<std::string, T>& v);
template <Record T>
Ordonne vers_json(const T& v);

template <class T>
Ordonne vers_json(const std::optional<T>& v) {
  return v ? vers_json(*v) : Ordonne(nullptr);
}

template <class T>
Ordonne vers_json(const std::vector<T>& v) {
  Ordonne tableau = Ordonne::array();
  for (const T& element : v) tableau.push_back(vers_json(element));
  return tableau;
}

template <class T>
Ordonne vers_json(const std::unordered_map<std::string, T>& v) {
  Ordonne objet = Ordonne::object();
  // The keys are already unique: appending to the ordered map's vector skips
  // its linear search per key, which made large maps quadratic.
  auto& paires = static_cast<std::vector<std::pair<const std::string, Ordonne>>&>(
      objet.get_ref<Ordonne::object_t&>());
  paires.reserve(v.size());
  for (const auto& [cle, valeur] : v) paires.emplace_back(cle, vers_json(valeur));
  return objet;
}

template <Record T>
Ordonne vers_json(const T& v) {
  Ordonne objet = Ordonne::object();
  std::apply(
      [&](const auto&... champ) {
        ((objet[std::string(champ.nom)] = vers_json(v.*(champ.membre))), ...);
      },
      Description<T>::champs);
  return objet;
}

// No whitespace between tokens; other characters than the escaped ones stay
// plain UTF-8, invalid sequences become U+FFFD.
inline std::string texte_compact(const Ordonne& valeur) {
  return valeur.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
inline std::string texte_compact(const nlohmann::json& valeur) {
  return valeur.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Indented by two spaces, no final line feed.
inline std::string texte_indente(const Ordonne& valeur) {
  return valeur.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Compact JSON written piece by piece, without a tree: the text of
// texte_compact(vers_json(v)), handed to the sink in pieces of about 64 KiB,
// so that a large record costs neither a tree nor its whole text in memory.
class Flux {
 public:
  explicit Flux(std::function<void(std::string_view)> deverser);
  Flux(const Flux&) = delete;
  Flux& operator=(const Flux&) = delete;

  void brut(std::string_view texte) {
    tampon_.append(texte);
    if (tampon_.size() >= taille_morceau) vider();
  }
  void chaine(std::string_view texte);
  template <std::integral N>
  void nombre(N n) {
    char chiffres[24];
    const auto fin = std::to_chars(chiffres, chiffres + sizeof chiffres, n).ptr;
    brut(std::string_view(chiffres, static_cast<std::size_t>(fin - chiffres)));
  }
  // Hands what is pending to the sink.
  void vider();

 private:
  static constexpr std::size_t taille_morceau = 64 << 10;

  std::string tampon_;
  std::function<void(std::string_view)> deverser_;
  nlohmann::detail::serializer<nlohmann::json> echappement_;
  nlohmann::json chaine_ = std::string();
};

inline void ecrire_json(Flux& f, const std::string& v) { f.chaine(v); }
inline void ecrire_json(Flux& f, bool v) { f.brut(v ? "true" : "false"); }
inline void ecrire_json(Flux& f, std::uint32_t v) { f.nombre(v); }
inline void ecrire_json(Flux& f, std::uint64_t v) { f.nombre(v); }
inline void ecrire_json(Flux& f, std::int64_t v) { f.nombre(v); }
inline void ecrire_json(Flux& f, const EmpreinteCompacte& v) {
  std::array<char, EmpreinteCompacte::chiffres> place;
  f.chaine(v.vue(place));
}
template <class T>
void ecrire_json(Flux& f, const std::optional<T>& v);
template <class T>
void ecrire_json(Flux& f, const std::vector<T>& v);
template <class T>
void ecrire_json(Flux& f, const std::unordered_map<std::string, T>& v);
template <Record T>
void ecrire_json(Flux& f, const T& v);

template <class T>
void ecrire_json(Flux& f, const std::optional<T>& v) {
  if (v) {
    ecrire_json(f, *v);
  } else {
    f.brut("null");
  }
}

template <class T>
void ecrire_json(Flux& f, const std::vector<T>& v) {
  f.brut("[");
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) f.brut(",");
    ecrire_json(f, v[i]);
  }
  f.brut("]");
}

template <class T>
void ecrire_json(Flux& f, const std::unordered_map<std::string, T>& v) {
  f.brut("{");
  bool premier = true;
  for (const auto& [cle, valeur] : v) {
    if (!premier) f.brut(",");
    premier = false;
    f.chaine(cle);
    f.brut(":");
    ecrire_json(f, valeur);
  }
  f.brut("}");
}

template <Record T>
void ecrire_json(Flux& f, const T& v) {
  f.brut("{");
  bool premier = true;
  std::apply(
      [&](const auto&... champ) {
        const auto un = [&](const auto& c) {
          if (!premier) f.brut(",");
          premier = false;
          f.brut("\"");
          f.brut(c.nom);  // field names need no escaping
          f.brut("\":");
          ecrire_json(f, v.*(c.membre));
        };
        (un(champ), ...);
      },
      Description<T>::champs);
  f.brut("}");
}

// A text as a JSON string literal.
inline std::string chaine_json(std::string_view texte) {
  return texte_compact(nlohmann::json(std::string(texte)));
}

}  // namespace vornal::json
