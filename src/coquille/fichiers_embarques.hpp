#pragma once
// The page files carried in the program: a minimal perfect-hash table keyed
// by "/path", each file Brotli-compressed and decompressed on every request.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "coquille/donnees_generees.hpp"

namespace vornal::coquille {

// Seeded FNV-1a with a final mix; outils/embarquer.py computes the same.
std::uint32_t hachage(std::string_view octets, std::uint32_t graine);

class FichiersEmbarques {
 public:
  // `fichiers` in slot order, one displacement seed per bucket (same count).
  FichiersEmbarques(std::span<const FichierEmbarque> fichiers,
                    std::span<const std::uint32_t> deplacements);

  // The table the build produced from ui/.
  static FichiersEmbarques du_programme();

  std::size_t taille() const { return fichiers_.size(); }
  std::span<const FichierEmbarque> tous() const { return fichiers_; }

  // The entry for exactly this path, or nothing.
  const FichierEmbarque* trouver(std::string_view chemin) const;

  // The decompressed bytes, or nothing for a path that is not in the table
  // (or whose bytes do not decompress to their recorded size).
  std::optional<std::string> lire(std::string_view chemin) const;

 private:
  std::span<const FichierEmbarque> fichiers_;
  std::span<const std::uint32_t> deplacements_;
};

// The standard content type of the path's extension; application/octet-stream
// for any other.
std::string_view type_contenu(std::string_view chemin);

}  // namespace vornal::coquille
