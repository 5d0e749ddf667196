#pragma once
// The hash text of an entry of the installed-files record, held without an
// allocation of its own: a large record has one per file.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vornal {

class EmpreinteCompacte {
 public:
  static constexpr std::size_t chiffres = 64;

  EmpreinteCompacte() = default;
  // 64 lower-case hexadecimal digits are kept as their 32 bytes, another
  // text of up to 32 bytes as it is, and a longer one as the empty text,
  // which no file's hash matches.
  EmpreinteCompacte(std::string_view texte);
  EmpreinteCompacte(const std::string& texte) : EmpreinteCompacte(std::string_view(texte)) {}
  EmpreinteCompacte(const char* texte) : EmpreinteCompacte(std::string_view(texte)) {}

  // The text, written out into `place` when it is kept as bytes.
  std::string_view vue(std::array<char, chiffres>& place) const;
  std::string texte() const;

  bool operator==(const EmpreinteCompacte&) const = default;

 private:
  static constexpr std::uint8_t en_octets = 0xFF;

  std::array<unsigned char, chiffres / 2> octets_{};
  std::uint8_t taille_ = 0;  // of a text kept as it is, or en_octets
};

}  // namespace vornal
