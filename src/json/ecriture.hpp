#pragma once
// Writing records back as JSON, fields in declaration order.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/lecture.hpp"

namespace vornal::json {

using Ordonne = nlohmann::ordered_json;

inline Ordonne vers_json(const std::string& v) { return v; }
inline Ordonne vers_json(bool v) { return v; }
inline Ordonne vers_json(std::uint32_t v) { return v; }
inline Ordonne vers_json(std::uint64_t v) { return v; }
inline Ordonne vers_json(std::int64_t v) { return v; }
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
  auto& paires = static_cast<std::vector<std::pair<const std::string, Ordonne>>&>(objet.get_ref<Ordonne::object_t&>());
  paires.reserve(v.size());
  for (const auto& [cle, valeur] : v) paires.emplace_back(cle, vers_json(valeur));
  return objet;
}

template <Record T>
Ordonne vers_json(const T& v) {
  Ordonne objet = Ordonne::object();
  std::apply([&](const auto&... champ) { ((objet[std::string(champ.nom)] = vers_json(v.*(champ.membre))), ...); },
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

// A text as a JSON string literal.
inline std::string chaine_json(std::string_view texte) { return texte_compact(nlohmann::json(std::string(texte))); }

}  // namespace vornal::json
