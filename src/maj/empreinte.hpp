#pragma once
// SHA-256 through OpenSSL (it uses the CPU's SHA instructions).

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vornal {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void ajouter(const void* octets, std::size_t taille);
  // The digest as 64 lower-case hexadecimal characters; ends the computation.
  std::string terminer();

 private:
  struct Etat;
  std::unique_ptr<Etat> etat_;
};

std::string sha256_hex(std::string_view octets);

}  // namespace vornal
