#include <sched.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "plateforme/disque.hpp"

namespace vornal::plateforme {

namespace fs = std::filesystem;

namespace {

// The first line of a sysfs attribute; none when it cannot be read.
bool lire_ligne(const fs::path& fichier, std::string& ligne) {
  std::ifstream flux(fichier);
  return flux && std::getline(flux, ligne);
}

}  // namespace

bool disque_rotatif(const fs::path& chemin, const fs::path& sysfs) {
  struct stat infos {};
  if (::stat(chemin.c_str(), &infos) != 0) return false;
  const fs::path entree =
      sysfs / "dev" / "block" /
      (std::to_string(major(infos.st_dev)) + ":" + std::to_string(minor(infos.st_dev)));
  std::error_code ec;
  fs::path appareil = fs::canonical(entree, ec);
  if (ec) return false;
  // A partition has no queue of its own: its parent folder is the disk's.
  if (!fs::exists(appareil / "queue" / "rotational", ec) && fs::exists(appareil / "partition", ec))
    appareil = appareil.parent_path();
  std::string ligne;
  if (!lire_ligne(appareil / "queue" / "rotational", ligne)) return false;
  return ligne == "1";
}

std::size_t processeurs_utilisables() {
  cpu_set_t ensemble;
  CPU_ZERO(&ensemble);
  if (::sched_getaffinity(0, sizeof ensemble, &ensemble) == 0) {
    const int nombre = CPU_COUNT(&ensemble);
    if (nombre > 0) return static_cast<std::size_t>(nombre);
  }
  const unsigned annonces = std::thread::hardware_concurrency();
  return annonces > 0 ? annonces : 1;
}

}  // namespace vornal::plateforme
