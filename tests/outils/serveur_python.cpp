/*
 * Starts a Python test server as a child process and learns its port: the script's standard output
 * goes into a pipe, and its first line is read as the port number. The same file holds the test
 * sources folder lookup and tuer_processus, which the nginx helper also uses to kill and reap its
 * child.
 */
#include "outils/serveur_python.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "outils/premiere_ligne.hpp"

extern char** environ;

namespace vornal::test {

std::filesystem::path dossier_sources_tests() {
  // The environment variable wins; otherwise the folder two levels above this source file, as
  // recorded at compile time.
  if (const char* d = std::getenv("VORNAL_TESTS_SOURCES")) return d;
  return std::filesystem::path(__FILE__).parent_path().parent_path();
}

void tuer_processus(pid_t& pid) {
  if (pid > 0) {
    ::kill(pid, SIGKILL);
    int etat = 0;
    ::waitpid(pid, &etat, 0);
  }
  // pid is reset even when nothing was killed, so a second call does nothing.
  pid = -1;
}

ServeurPython::~ServeurPython() { arreter(); }

void ServeurPython::arreter() {
  tuer_processus(pid_);
  port_ = 0;
}

std::string ServeurPython::adresse(const char* schema) const {
  return std::string(schema) + "://127.0.0.1:" + std::to_string(port_);
}

std::string ServeurPython::demarrer(const std::string& script,
                                    const std::vector<std::string>& arguments) {
  arreter();
  int tube[2];
  if (::pipe(tube) != 0) return "pipe";
  std::vector<std::string> mots{"python3",
                                (dossier_sources_tests() / "serveurs" / script).string()};
  mots.insert(mots.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& mot : mots) argv.push_back(mot.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, tube[1], STDOUT_FILENO);
  // Both pipe ends are closed in the child after the dup2, leaving it only its standard output.
  // The parent closes the write end just after spawning, so the read ends at end of file if the
  // script exits without printing.
  posix_spawn_file_actions_addclose(&actions, tube[0]);
  posix_spawn_file_actions_addclose(&actions, tube[1]);
  const int erreur = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(tube[1]);
  if (erreur != 0) {
    ::close(tube[0]);
    pid_ = -1;
    return "python3 introuvable";
  }
  // The first line is the port.
  const std::string ligne = lire_premiere_ligne(tube[0]);
  // atoi gives 0 for text that is not a number, such as an empty line; 0 or a negative value fails
  // the start and kills the child.
  port_ = std::atoi(ligne.c_str());
  if (port_ <= 0) {
    arreter();
    return "le serveur " + script + " n'a pas donne de port : " + ligne;
  }
  return {};
}

}  // namespace vornal::test
