#pragma once
// How a record type describes itself to the reader (and the writer): its name
// and its fields, each required or optional.

#include <string_view>

namespace vornal::json {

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

}  // namespace vornal::json
