#pragma once
// The paths of the last complete installation, kept in one text: a large
// record lists every file of the game, and one allocation a path cost more
// than the paths themselves.

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "json/ecriture.hpp"
#include "json/remplissage.hpp"

namespace vornal {

class ListeChemins {
 public:
  class Iterateur {
   public:
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;

    Iterateur() = default;
    Iterateur(const ListeChemins* liste, std::size_t n) : liste_(liste), n_(n) {}
    std::string_view operator*() const { return (*liste_)[n_]; }
    Iterateur& operator++() {
      ++n_;
      return *this;
    }
    Iterateur operator++(int) {
      Iterateur avant = *this;
      ++n_;
      return avant;
    }
    bool operator==(const Iterateur&) const = default;

   private:
    const ListeChemins* liste_ = nullptr;
    std::size_t n_ = 0;
  };
  using iterator = Iterateur;
  using const_iterator = Iterateur;

  ListeChemins() = default;
  ListeChemins(std::initializer_list<std::string_view> chemins);
  ListeChemins(const std::vector<std::string>& chemins);

  // Views into the list stay valid until it changes.
  std::string_view operator[](std::size_t n) const;
  std::size_t size() const { return fins_.size(); }
  bool empty() const { return fins_.empty(); }
  Iterateur begin() const { return {this, 0}; }
  Iterateur end() const { return {this, fins_.size()}; }

  void push_back(std::string_view chemin);
  // Room for `nombre` paths of `octets` in all.
  void reserve(std::size_t nombre, std::size_t octets) {
    fins_.reserve(nombre);
    texte_.reserve(octets);
  }
  void clear();
  // Drops what the growth left unused.
  void ajuster();

  bool operator==(const ListeChemins&) const = default;

 private:
  std::string texte_;
  std::vector<std::size_t> fins_;  // where each path ends in texte_
};

static_assert(std::forward_iterator<ListeChemins::Iterateur>);

}  // namespace vornal

namespace vornal::json {

void ecrire_json(Flux& f, const ListeChemins& v);

namespace detail {

// Read as an array of strings, with the texts and errors of one.
template <>
struct Lire<ListeChemins> {
  static const Operations table;
  static const Operations chemin;
};

}  // namespace detail

}  // namespace vornal::json
