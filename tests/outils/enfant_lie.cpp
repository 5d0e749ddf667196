#include "outils/enfant_lie.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

extern char** environ;

namespace vornal::test {

pid_t lancer_lie(const std::vector<std::string>& mots, const std::vector<std::string>& environnement,
                 int entree, int sortie) {
  std::vector<char*> argv;
  for (const auto& mot : mots) argv.push_back(const_cast<char*>(mot.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& ligne : environnement) envp.push_back(const_cast<char*>(ligne.c_str()));
  envp.push_back(nullptr);
  const int nul = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    ::dup2(entree >= 0 ? entree : nul, STDIN_FILENO);
    ::dup2(sortie >= 0 ? sortie : nul, STDOUT_FILENO);
    ::dup2(nul, STDERR_FILENO);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(nul);
  return pid;
}

std::vector<std::string> environnement_actuel() {
  std::vector<std::string> lignes;
  for (char** e = environ; *e; ++e) lignes.emplace_back(*e);
  return lignes;
}

}  // namespace vornal::test
