#pragma once
// The partial files of the download folder. Their names carry the position
// of the transfer in its run's list, which shifts when an earlier entry has
// finished since; a transfer takes over a partial of its own object left
// under another position, so an interrupted file still resumes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "maj/manifeste.hpp"

namespace vornal {

// "{sha256}_{n}.part" in the download folder.
std::filesystem::path chemin_partiel(const std::filesystem::path& dossier,
                                     const EmpreinteCompacte& sha256, std::size_t n);

class PartielsLaisses {
 public:
  // Looks once at what the folder holds for the run's sorted list.
  PartielsLaisses(const std::filesystem::path& dossier, const std::vector<const Fichier*>& liste);

  // Before transfer n starts: when its own partial is missing, renames to it
  // the largest partial of the same object whose position no other entry of
  // that object holds in this list, so two transfers never share one.
  // False when n has no partial on disk (its transfer starts from nothing).
  bool reprendre(std::size_t n);

  // The bytes the transfers of the list will find in the partials they
  // resume, were each taken in turn by `reprendre` (none of a partial larger
  // than its object, which a transfer drops, nor of anything but a plain
  // file): what the run need not receive again. Renames nothing.
  std::uint64_t octets_repris() const;

 private:
  // The partial of the object among `autres` (positions on disk) that entry
  // n takes: its own, else the largest that no other entry holds as its own.
  std::optional<std::size_t> choisir(const std::set<std::size_t>& autres, std::size_t n) const;

  const std::filesystem::path& dossier_;
  const std::vector<const Fichier*>& liste_;
  // Only for the objects that left a partial file.
  std::map<std::string, std::set<std::size_t>> laisses_;    // object -> positions on disk
  std::map<std::string, std::set<std::size_t>> positions_;  // object -> positions in the list
  bool liste_lue_ = false;  // the folder was read through: what it lacks is known
};

}  // namespace vornal
