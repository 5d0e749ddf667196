#pragma once
// Small file helpers for the launcher's records: whole reads and reads in pieces
// (the writes by rename flush to the disk: plateforme/fichiers.hpp).

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vornal {

// The whole file, or none when it cannot be read or is not a regular file
// (a device or a pipe may never end).
std::optional<std::string> lire_tout(const std::filesystem::path& chemin);

// A regular file read in pieces through one fixed buffer, so that a large
// record is never held whole; anything else is not opened.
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

}  // namespace vornal
