#include <sys/stat.h>

#include "plateforme/fichiers.hpp"

namespace vornal::plateforme {

std::optional<std::uint64_t> modif_fichier(const std::filesystem::path& chemin) {
  struct stat infos {};
  if (::stat(chemin.c_str(), &infos) != 0) return std::nullopt;
  if (infos.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(infos.st_mtim.tv_sec) * 1000 +
         static_cast<std::uint64_t>(infos.st_mtim.tv_nsec) / 1'000'000;
}

}  // namespace vornal::plateforme
