// Processes this launcher did not start in this run but that work in one of
// its folders, found through /proc.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "plateforme/processus.hpp"

namespace vornal::plateforme {

namespace fs = std::filesystem;

namespace {

struct EtatProc {
  char etat = 0;   // R, S, Z…
  int groupe = 0;  // process group
};

// From /proc/N/stat: "N (name) state ppid pgrp …"; none once it has gone.
std::optional<EtatProc> etat_proc(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string ligne;
  if (!std::getline(stat, ligne)) return std::nullopt;
  const auto fin_nom = ligne.rfind(')');
  if (fin_nom == std::string::npos) return std::nullopt;
  std::istringstream reste(ligne.substr(fin_nom + 1));
  EtatProc e;
  int parent = 0;
  if (!(reste >> e.etat >> parent >> e.groupe)) return std::nullopt;
  return e;
}

bool chiffres(const std::string& nom) {
  return !nom.empty() && nom.find_first_not_of("0123456789") == std::string::npos;
}

// A member of one of these groups still running (a zombie no longer holds
// anything, and its parent may never collect it).
bool groupe_vivant(const std::vector<int>& groupes) {
  std::error_code erreur;
  for (const auto& entree : fs::directory_iterator("/proc", erreur)) {
    const std::string nom = entree.path().filename().string();
    if (!chiffres(nom)) continue;
    const auto e = etat_proc(nom);
    if (e && e->etat != 'Z' &&
        std::find(groupes.begin(), groupes.end(), e->groupe) != groupes.end())
      return true;
  }
  return false;
}

}  // namespace

std::vector<int> arreter_processus_dans(const fs::path& dossier) {
  std::error_code erreur;
  const fs::path cible = fs::weakly_canonical(dossier, erreur);
  std::vector<int> arretes;
  if (erreur) return arretes;
  const int moi = ::getpid();
  std::vector<int> groupes;
  for (const auto& entree : fs::directory_iterator("/proc", erreur)) {
    const std::string nom = entree.path().filename().string();
    if (!chiffres(nom)) continue;
    const int pid = std::stoi(nom);
    struct stat proprietaire {};
    if (pid == moi || ::stat(entree.path().c_str(), &proprietaire) != 0 ||
        proprietaire.st_uid != ::getuid())
      continue;
    std::error_code e;
    if (fs::read_symlink(entree.path() / "cwd", e) != cible || e) continue;
    // A server leads its own group: its children go with it.
    const auto etat = etat_proc(nom);
    if (etat && etat->groupe == pid) {
      ::kill(-pid, SIGKILL);
      groupes.push_back(pid);
    }
    ::kill(pid, SIGKILL);
    arretes.push_back(pid);
  }
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  const auto reste = [&] {
    for (int pid : arretes) {
      const auto e = etat_proc(std::to_string(pid));
      if (e && e->etat != 'Z') return true;
    }
    return groupe_vivant(groupes);
  };
  while (reste() && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return arretes;
}

}  // namespace vornal::plateforme
