#include "outils/enfant_lie.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>

extern char** environ;

namespace vornal::test {

pid_t lancer_lie(const std::vector<std::string>& mots,
                 const std::vector<std::string>& environnement, int entree, int sortie) {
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

FinEnfant attendre_enfant(pid_t pid, std::chrono::seconds borne) {
  FinEnfant fin;
  if (pid <= 0) return fin;
  // A descriptor that becomes readable when the child ends: no polling.
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  bool borne_passee = false;  // without pidfd (before Linux 5.3) the wait has no bound
  if (fd >= 0) {
    pollfd attente{fd, POLLIN, 0};
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(borne).count();
    int pret = 0;
    do pret = ::poll(&attente, 1, static_cast<int>(ms));
    while (pret < 0 && errno == EINTR);
    ::close(fd);
    borne_passee = pret == 0;
  }
  if (borne_passee) ::kill(pid, SIGKILL);
  fin.a_fini = !borne_passee;
  int etat = 0;
  while (::waitpid(pid, &etat, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(etat)) fin.code = WEXITSTATUS(etat);
  if (WIFSIGNALED(etat)) fin.signal = WTERMSIG(etat);
  return fin;
}

namespace {

// The threads this process runs, itself included.
std::size_t fils_du_processus() {
  std::size_t n = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/self/task", ec), fin; !ec && it != fin;
       it.increment(ec))
    ++n;
  return n;
}

}  // namespace

FinEnfant dans_un_enfant(const std::function<int()>& corps, std::chrono::seconds borne) {
  // A command's task thread ends just after its answer: the child is forked
  // once it has, since a child of a process with other threads may not start
  // its own under the thread sanitizer. A thread that stays does not hold
  // the test up for long.
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (fils_du_processus() > 1 && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    ::_exit(corps());
  }
  return attendre_enfant(pid, borne);
}

}  // namespace vornal::test
