#pragma once
// Small file helpers for the launcher's records: whole reads, reads in pieces, writes by rename.

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/resultat.hpp"

namespace vornal {

// The whole file, or none when it cannot be read.
std::optional<std::string> lire_tout(const std::filesystem::path& chemin);

// A file read in pieces through one fixed buffer, so that a large record is
// never held whole.
class LectureParMorceaux {
 public:
  static constexpr std::size_t taille_tampon = 64 * 1024;

  explicit LectureParMorceaux(const std::filesystem::path& chemin);

  bool ouverte() const { return ouverte_; }
  // The next piece, valid until the next call; empty at the end of the file
  // and after a failing read.
  std::string_view suivant();
  bool echouee() const { return echouee_; }

 private:
  std::ifstream entree_;
  std::unique_ptr<char[]> tampon_;
  bool ouverte_ = false;
  bool echouee_ = false;
};

// Writes the bytes to `chemin` + ".tmp", then renames it over `chemin`.
Resultat<void> ecrire_par_renommage(const std::filesystem::path& chemin, std::string_view contenu);

// The same with the bytes given piece by piece: `produire` hands each piece
// to the function it receives.
using Morceau = std::function<void(std::string_view)>;
Resultat<void> ecrire_par_renommage(const std::filesystem::path& chemin,
                                    const std::function<void(const Morceau&)>& produire);

}  // namespace vornal
