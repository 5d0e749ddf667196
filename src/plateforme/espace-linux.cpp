/*
 * Free space an unprivileged user may fill on the folder's filesystem: available blocks times
 * fragment size, or none when statvfs fails.
 */
#include <sys/statvfs.h>

#include "plateforme/fichiers.hpp"

namespace vornal::plateforme {

std::optional<std::uint64_t> espace_libre(const std::filesystem::path& dossier) {
  struct statvfs infos {};
  if (::statvfs(dossier.c_str(), &infos) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(infos.f_bavail) * static_cast<std::uint64_t>(infos.f_frsize);
}

}  // namespace vornal::plateforme
