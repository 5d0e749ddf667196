#pragma once
// What the new version keeps in the install folder, which no removal may
// take: the objects at its files' paths and at their folders, known by
// device and inode and by the manifest's spelling of their paths (a file
// system that ignores letter case reaches them under other spellings too,
// and through FUSE may give each spelling its own inode number).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "maj/index_chemins.hpp"
#include "plateforme/fichiers.hpp"

namespace vornal {

class ObjetsGardes {
 public:
  // The new manifest's paths, which outlive this object, asked for when the
  // first call needs them (most installations clear nothing out of the way).
  using Chemins = std::function<const std::unordered_set<std::string_view>&()>;

  ObjetsGardes(const std::filesystem::path& dossier, Chemins fichiers)
      : dossier_(dossier), fichiers_(std::move(fichiers)) {}

  // Whether the object `a` found at `chemin` (a path in manifest form) is one
  // the new version keeps. The kept objects are read on the first call.
  bool garde(std::string_view chemin, const plateforme::Attributs& a);

 private:
  struct Identite {
    std::uint64_t appareil, noeud;
    bool operator==(const Identite&) const = default;
  };
  struct HacheIdentite {
    std::size_t operator()(const Identite& i) const noexcept { return i.noeud * 31 + i.appareil; }
  };
  struct Releve {
    std::unordered_set<Identite, HacheIdentite> identites;
    IndexChemins dossiers;  // every folder of a kept file
    IndexChemins fichiers;
  };

  void relever();

  const std::filesystem::path& dossier_;
  Chemins fichiers_;
  std::optional<Releve> releve_;
};

}  // namespace vornal
