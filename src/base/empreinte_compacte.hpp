#pragma once
// The hash text of a file, held without an allocation of its own when it is
// a well-formed digest: a large manifest or record has one per file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vornal {

class EmpreinteCompacte {
 public:
  static constexpr std::size_t chiffres = 64;

  EmpreinteCompacte() = default;
  // 64 lower-case hexadecimal digits are kept as their 32 bytes, another
  // text of up to 32 bytes in place, and a longer one on the heap: a faulty
  // digest still reads back as written.
  EmpreinteCompacte(std::string_view texte);
  EmpreinteCompacte(const std::string& texte) : EmpreinteCompacte(std::string_view(texte)) {}
  EmpreinteCompacte(const char* texte) : EmpreinteCompacte(std::string_view(texte)) {}
  EmpreinteCompacte(const EmpreinteCompacte& autre);
  EmpreinteCompacte(EmpreinteCompacte&& autre) noexcept;
  EmpreinteCompacte& operator=(const EmpreinteCompacte& autre);
  EmpreinteCompacte& operator=(EmpreinteCompacte&& autre) noexcept;
  ~EmpreinteCompacte();

  // The text, written out into `place` when it is kept as bytes.
  std::string_view vue(std::array<char, chiffres>& place) const;
  std::string texte() const;
  // Whether it is 64 lower-case hexadecimal digits.
  bool hexadecimale() const { return taille_ == en_octets; }

  bool operator==(const EmpreinteCompacte& autre) const;

 private:
  static constexpr std::uint8_t en_octets = 0xFF;
  static constexpr std::uint8_t sur_le_tas = 0xFE;

  std::string_view texte_en_place() const;
  void liberer();
  // The text of `autre`, which is left empty when it was on the heap.
  void prendre(EmpreinteCompacte& autre) noexcept;

  union {
    std::array<unsigned char, chiffres / 2> octets_{};
    std::string* tas_;
  };
  std::uint8_t taille_ = 0;  // of a text kept in place, or en_octets, or sur_le_tas
};

}  // namespace vornal
