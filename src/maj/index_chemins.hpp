#pragma once
// Manifest paths found by their own text or, on a file system that ignores
// letter case, by another spelling of the same entry.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace vornal {

class IndexChemins {
 public:
  // `chemin` must outlive the index.
  void ajouter(std::string_view chemin);
  bool contient(std::string_view chemin) const { return exacts_.contains(chemin); }
  // Whether one of the paths reaches the entry that `chemin` reaches in the
  // install folder: its own text, or a text equal but for the case of ASCII
  // letters that the folders' listings show to be the same entry.
  bool atteint(const std::filesystem::path& dossier, std::string_view chemin) const;

 private:
  std::unordered_set<std::string_view> exacts_;
  std::unordered_multimap<std::uint64_t, std::string_view>
      par_casse_;  // by a hash of the lower-case text
};

// Whether the paths `a` and `b`, equal but for the case of ASCII letters,
// reach one entry: at each component where they differ, both names resolve
// and the folder lists at most one of them (a file system that ignores case
// lists one entry under one spelling, whatever its inode numbers say). A
// folder that cannot be listed counts as the same entry.
bool meme_entree(const std::filesystem::path& dossier, std::string_view a, std::string_view b);

}  // namespace vornal
