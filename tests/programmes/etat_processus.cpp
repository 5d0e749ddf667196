// Reports the state it was started in, as its own program sees it, then waits
// to be killed: tests read it instead of looking at the process from outside
// at a moment they cannot choose. Writes to the file named by its argument
// (whole, through a temporary name), one item a line:
//   processus PID / groupe PGID / dossier CWD
//   descripteur N TARGET   for each open descriptor
//   variable NAME=VALUE    for each environment entry

#include <dirent.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

extern char** environ;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  // Listed before anything else is opened: the directory's own descriptor
  // is the only one to leave out.
  std::string etat;
  DIR* dossier = ::opendir("/proc/self/fd");
  if (!dossier) return 3;
  for (const dirent* e; (e = ::readdir(dossier));) {
    const std::string nom = e->d_name;
    if (nom == "." || nom == ".." || std::stoi(nom) == ::dirfd(dossier)) continue;
    std::error_code erreur;
    etat += "descripteur " + nom + " " +
            std::filesystem::read_symlink("/proc/self/fd/" + nom, erreur).string() + "\n";
  }
  ::closedir(dossier);
  etat += "processus " + std::to_string(::getpid()) + "\n";
  etat += "groupe " + std::to_string(::getpgrp()) + "\n";
  etat += "dossier " + std::filesystem::current_path().string() + "\n";
  for (char** v = environ; *v; ++v) etat += std::string("variable ") + *v + "\n";

  const std::string cible = argv[1];
  const std::string provisoire = cible + ".tmp";
  std::ofstream(provisoire) << etat;
  std::filesystem::rename(provisoire, cible);
  for (;;) ::pause();
}
