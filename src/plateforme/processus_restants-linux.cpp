// Processes this launcher did not start in this run but that work in one of
// its folders, found through /proc.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "plateforme/processus.hpp"

namespace vornal::plateforme {

namespace fs = std::filesystem;

namespace {

// Gone, or a zombie waiting for a parent that may never collect it.
bool fini(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string ligne;
  if (!std::getline(stat, ligne)) return true;
  const auto fin_nom = ligne.rfind(')');
  return fin_nom == std::string::npos || fin_nom + 2 >= ligne.size() || ligne[fin_nom + 2] == 'Z';
}

}  // namespace

std::vector<int> arreter_processus_dans(const fs::path& dossier) {
  std::error_code erreur;
  const fs::path cible = fs::weakly_canonical(dossier, erreur);
  std::vector<int> arretes;
  if (erreur) return arretes;
  const int moi = ::getpid();
  for (const auto& entree : fs::directory_iterator("/proc", erreur)) {
    const std::string nom = entree.path().filename().string();
    if (nom.empty() || nom.find_first_not_of("0123456789") != std::string::npos) continue;
    const int pid = std::stoi(nom);
    struct stat proprietaire {};
    if (pid == moi || ::stat(entree.path().c_str(), &proprietaire) != 0 ||
        proprietaire.st_uid != ::getuid())
      continue;
    std::error_code e;
    if (fs::read_symlink(entree.path() / "cwd", e) != cible || e) continue;
    // A server leads its own group: its children go with it.
    if (::getpgid(pid) == pid) ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    arretes.push_back(pid);
  }
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int pid : arretes) {
    while (!fini(pid) && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return arretes;
}

}  // namespace vornal::plateforme
