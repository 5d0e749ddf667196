// Processes seen through /proc: who a process is, what it runs, and the stop
// of a process group that outlived the launcher that started it.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "plateforme/processus.hpp"

namespace vornal::plateforme {

namespace fs = std::filesystem;

namespace {

struct Stat {
  char etat = 0;  // R, S, Z…
  IdentiteProcessus identite;
};

// From /proc/N/stat: "N (name) state ppid pgrp session tty tpgid flags
// minflt cminflt majflt cmajflt utime stime cutime cstime priority nice
// threads itrealvalue starttime …"; the name may hold anything, ")" too.
std::optional<Stat> lire_stat(int pid) {
  std::ifstream fichier("/proc/" + std::to_string(pid) + "/stat");
  std::string ligne;
  if (!std::getline(fichier, ligne)) return std::nullopt;
  const auto fin_nom = ligne.rfind(')');
  if (fin_nom == std::string::npos) return std::nullopt;
  std::istringstream reste(ligne.substr(fin_nom + 1));
  Stat s;
  s.identite.pid = pid;
  long long ignore = 0;
  if (!(reste >> s.etat >> ignore >> s.identite.groupe)) return std::nullopt;
  for (int i = 0; i < 16; ++i) reste >> ignore;  // session … itrealvalue
  if (!(reste >> s.identite.debut)) return std::nullopt;
  return s;
}

bool fini(char etat) { return etat == 'Z' || etat == 'X'; }

// A member of the group still running (a zombie holds nothing any more).
bool groupe_vivant(int groupe) {
  std::error_code erreur;
  for (const auto& entree : fs::directory_iterator("/proc", erreur)) {
    const std::string nom = entree.path().filename().string();
    if (nom.empty() || nom.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto s = lire_stat(std::stoi(nom));
    if (s && !fini(s->etat) && s->identite.groupe == groupe) return true;
  }
  return false;
}

// Polls until the group is empty or the time is up; whether it is empty.
bool attendre_groupe_vide(int groupe, std::chrono::milliseconds limite) {
  const auto fin = std::chrono::steady_clock::now() + limite;
  while (groupe_vivant(groupe)) {
    if (std::chrono::steady_clock::now() >= fin) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace

std::optional<IdentiteProcessus> identite_processus(int pid) {
  if (pid <= 0) return std::nullopt;
  const auto s = lire_stat(pid);
  if (!s || fini(s->etat)) return std::nullopt;
  return s->identite;
}

int ce_processus() { return static_cast<int>(::getpid()); }

bool execute_programme(int pid, const fs::path& programme) {
  const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  struct stat lance {
  }, attendu{};
  if (::stat(exe.c_str(), &lance) == 0 && ::stat(programme.c_str(), &attendu) == 0 &&
      lance.st_dev == attendu.st_dev && lance.st_ino == attendu.st_ino)
    return true;
  // A program replaced since it started (an update) still shows its path.
  std::error_code erreur;
  std::string lien = fs::read_symlink(exe, erreur).string();
  if (erreur) return false;
  constexpr std::string_view efface = " (deleted)";
  if (lien.ends_with(efface)) lien.resize(lien.size() - efface.size());
  const fs::path chemin = fs::weakly_canonical(programme, erreur);
  return !erreur && lien == chemin.string();
}

bool arreter_groupe(int groupe, std::chrono::milliseconds grace) {
  if (groupe <= 1) return false;
  if (::kill(-groupe, SIGTERM) != 0) return errno == ESRCH;
  if (attendre_groupe_vide(groupe, grace)) return true;
  ::kill(-groupe, SIGKILL);
  return attendre_groupe_vide(groupe, std::chrono::seconds(5));
}

}  // namespace vornal::plateforme
