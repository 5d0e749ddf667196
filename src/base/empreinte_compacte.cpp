#include "base/empreinte_compacte.hpp"

#include <algorithm>

namespace vornal {

namespace {

constexpr std::string_view hexadecimal = "0123456789abcdef";

int valeur_chiffre(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

EmpreinteCompacte::EmpreinteCompacte(std::string_view texte) {
  if (texte.size() == chiffres &&
      std::all_of(texte.begin(), texte.end(), [](char c) { return valeur_chiffre(c) >= 0; })) {
    for (std::size_t i = 0; i < octets_.size(); ++i)
      octets_[i] = static_cast<unsigned char>(valeur_chiffre(texte[2 * i]) * 16 +
                                              valeur_chiffre(texte[2 * i + 1]));
    taille_ = en_octets;
    return;
  }
  if (texte.size() > octets_.size()) return;
  std::copy(texte.begin(), texte.end(), octets_.begin());
  taille_ = static_cast<std::uint8_t>(texte.size());
}

std::string_view EmpreinteCompacte::vue(std::array<char, chiffres>& place) const {
  if (taille_ != en_octets) return {reinterpret_cast<const char*>(octets_.data()), taille_};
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

}  // namespace vornal
