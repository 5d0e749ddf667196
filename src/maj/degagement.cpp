#include "maj/degagement.hpp"

#include <system_error>

#include "maj/chemins_installes.hpp"

namespace vornal {

namespace fs = std::filesystem;

namespace {

// Whether the folder at `chemin` holds nothing of the manifest or of the
// player; a folder that cannot be read all through is kept.
bool dossier_abandonne(const fs::path& lieu, const std::string& chemin,
                       const std::unordered_set<std::string_view>& listes) {
  if (sous_lieu_protege(chemin + "/")) return false;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(lieu, ec), fin; it != fin; it.increment(ec)) {
    if (ec) return false;
    const std::string dedans = chemin + "/" + it->path().lexically_relative(lieu).generic_string();
    if (listes.contains(dedans) || sous_lieu_protege(dedans + "/")) return false;
  }
  return !ec;
}

}  // namespace

void degager_place(const fs::path& dossier, std::string_view chemin,
                   const std::unordered_set<std::string_view>& listes) {
  std::error_code ec;
  // The parent folders, from the top: the first one that is not a folder.
  for (std::size_t fin = chemin.find('/'); fin != std::string_view::npos;
       fin = chemin.find('/', fin + 1)) {
    const std::string parent(chemin.substr(0, fin));
    const auto lieu = chemin_installe(dossier, parent);
    if (!lieu) return;
    const auto statut = fs::status(*lieu, ec);
    if (fs::is_directory(statut)) continue;
    // A link to nothing or to a file is as much in the way as a file.
    if (!fs::exists(fs::symlink_status(*lieu, ec))) return;
    if (!listes.contains(parent)) fs::remove(*lieu, ec);
    return;
  }
  const auto cible = chemin_installe(dossier, chemin);
  if (!cible || !fs::is_directory(fs::symlink_status(*cible, ec))) return;
  if (dossier_abandonne(*cible, std::string(chemin), listes)) fs::remove_all(*cible, ec);
}

}  // namespace vornal
