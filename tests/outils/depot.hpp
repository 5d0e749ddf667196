#pragma once
// Depot folders for the update server of the tests: objects named by digest.

#include <cstdint>
#include <filesystem>
#include <string>

namespace vornal::test {

struct Objet {
  std::string sha256;
  std::uint64_t taille = 0;
  std::string contenu;
};

// Writes the content as <depot>/fichiers/<sha256>.
Objet ajouter_objet(const std::filesystem::path& depot, std::string contenu);

// Reproducible pseudo-random bytes.
std::string octets_aleatoires(std::size_t taille, unsigned graine);

}  // namespace vornal::test
