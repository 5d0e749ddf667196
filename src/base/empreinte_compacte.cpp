/*
 * Holds a hash text in a union, either as 32 decoded bytes, as up to 32 raw characters in place,
 * or as a heap string, with taille_ telling which: en_octets, sur_le_tas, or the in-place length.
 * The constructor picks the form; copies duplicate a heap string, while moves hand it over through
 * prendre and liberer frees it, so each heap string has one owner. vue and texte write the digits
 * back out, so every form reads back as the text it was built from.
 */
#include "base/empreinte_compacte.hpp"

#include <algorithm>
#include <utility>

namespace vornal {

namespace {

constexpr std::string_view hexadecimal = "0123456789abcdef";

// The value of each lower-case hexadecimal digit, 0xFF for any other byte.
constexpr std::array<unsigned char, 256> valeurs_chiffres = [] {
  std::array<unsigned char, 256> t{};
  t.fill(0xFF);
  for (int c = '0'; c <= '9'; ++c)
    t[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c)
    t[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c - 'a' + 10);
  return t;
}();

unsigned char valeur_chiffre(char c) { return valeurs_chiffres[static_cast<unsigned char>(c)]; }

}  // namespace

EmpreinteCompacte::EmpreinteCompacte(std::string_view texte) {
  if (texte.size() == chiffres) {
    // One pass: a digest is read as it is checked (a large list holds one per file).
    unsigned char hors = 0;
    for (std::size_t i = 0; i < octets_.size(); ++i) {
      // Any byte other than a lower-case hex digit maps to 0xFF, and OR-ing every value into hors
      // leaves a high nibble set only then, tested once after the loop: an 'A' gives 0xFF, so hors
      // & 0xF0 is 0xF0 and the text is kept as written.
      const unsigned char fort = valeur_chiffre(texte[2 * i]);
      const unsigned char faible = valeur_chiffre(texte[2 * i + 1]);
      hors |= fort | faible;
      octets_[i] = static_cast<unsigned char>((fort << 4) | (faible & 0x0F));
    }
    // A 64-character text that fails this test is longer than 32 bytes, so it goes to the heap
    // below, replacing the half-decoded bytes.
    if ((hors & 0xF0) == 0) {
      taille_ = en_octets;
      return;
    }
  }
  if (texte.size() > octets_.size()) {
    tas_ = new std::string(texte);
    taille_ = sur_le_tas;
    return;
  }
  // Texts of up to 32 bytes fit in octets_, and their length always stays below sur_le_tas (0xFE).
  std::copy(texte.begin(), texte.end(), octets_.begin());
  taille_ = static_cast<std::uint8_t>(texte.size());
}

EmpreinteCompacte::EmpreinteCompacte(const EmpreinteCompacte& autre) : taille_(autre.taille_) {
  if (taille_ == sur_le_tas) {
    tas_ = new std::string(*autre.tas_);
  } else {
    octets_ = autre.octets_;
  }
}

EmpreinteCompacte::EmpreinteCompacte(EmpreinteCompacte&& autre) noexcept { prendre(autre); }

EmpreinteCompacte& EmpreinteCompacte::operator=(const EmpreinteCompacte& autre) {
  // The temporary is built first and then moved in, so a failing allocation leaves this object
  // unchanged.
  if (this != &autre) *this = EmpreinteCompacte(autre);
  return *this;
}

EmpreinteCompacte& EmpreinteCompacte::operator=(EmpreinteCompacte&& autre) noexcept {
  if (this == &autre) return *this;
  liberer();
  prendre(autre);
  return *this;
}

void EmpreinteCompacte::prendre(EmpreinteCompacte& autre) noexcept {
  taille_ = autre.taille_;
  if (taille_ != sur_le_tas) {
    octets_ = autre.octets_;
    return;
  }
  tas_ = std::exchange(autre.tas_, nullptr);
  // The source gives up its pointer and becomes an empty in-place text, so its destructor frees
  // nothing.
  autre.octets_ = {};
  autre.taille_ = 0;
}

EmpreinteCompacte::~EmpreinteCompacte() { liberer(); }

void EmpreinteCompacte::liberer() {
  if (taille_ != sur_le_tas) return;
  delete tas_;
  // Reset to an empty in-place text, so a second liberer or the destructor finds no heap string to
  // delete.
  octets_ = {};
  taille_ = 0;
}

std::string_view EmpreinteCompacte::texte_en_place() const {
  if (taille_ == sur_le_tas) return *tas_;
  return {reinterpret_cast<const char*>(octets_.data()), taille_};
}

std::string_view EmpreinteCompacte::vue(std::array<char, chiffres>& place) const {
  // Only the decoded form needs place; the other forms point into this object's own storage, valid
  // while it stays unchanged.
  if (taille_ != en_octets) return texte_en_place();
  for (std::size_t i = 0; i < octets_.size(); ++i) {
    place[2 * i] = hexadecimal[octets_[i] >> 4];
    place[2 * i + 1] = hexadecimal[octets_[i] & 0x0F];
  }
  return {place.data(), place.size()};
}

std::string EmpreinteCompacte::texte() const {
  std::array<char, chiffres> place;
  return std::string(vue(place));
}

bool EmpreinteCompacte::operator==(const EmpreinteCompacte& autre) const {
  // A given text always takes the same form, so objects of different forms can never hold the same
  // text and compare unequal at once.
  if (taille_ != autre.taille_) return false;
  if (taille_ == en_octets) return octets_ == autre.octets_;
  return texte_en_place() == autre.texte_en_place();
}

}  // namespace vornal
