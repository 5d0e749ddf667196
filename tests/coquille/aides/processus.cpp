/*
 * Starts helper programs for tests with fork and exec, each as the leader of its own process group
 * and killed if the test process dies. `Processus` owns one child's pid and caches its exit status
 * once reaped. `arreter` signals the whole group with TERM, waits, then escalates to KILL, and the
 * destructor and move assignment go through it. `sortie_de` runs a program to completion through a
 * pipe and returns its standard output, with one deadline shared by the reading and the wait.
 */
#include "coquille/aides/processus.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <utility>

extern char** environ;

namespace vornal::test {

namespace {

// An inherited entry is dropped when any addition starts with its `NAME=` prefix: with the
// addition "DISPLAY=:7", "DISPLAY=:0" goes. An entry without '=' gives an empty prefix, which
// every addition matches.
std::vector<std::string> environnement(const std::vector<std::string>& ajouts) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entree(*e);
    const auto nom = entree.substr(0, entree.find('=') + 1);
    bool remplace = false;
    for (const auto& a : ajouts) remplace = remplace || a.starts_with(nom);
    if (!remplace) env.push_back(entree);
  }
  env.insert(env.end(), ajouts.begin(), ajouts.end());
  return env;
}

// The pointers point into `textes`, which must stay alive and unchanged while they are in use; the
// final null terminates the array as exec requires.
std::vector<char*> pointeurs(std::vector<std::string>& textes) {
  std::vector<char*> p;
  for (auto& t : textes) p.push_back(t.data());
  p.push_back(nullptr);
  return p;
}

// fork and exec rather than posix_spawn: the child asks to be killed with
// the test process, so a test killed on its time-out leaves no display behind.
int lancer(const std::vector<std::string>& arguments, const std::vector<std::string>& ajouts,
           int fd_enfant, int sortie) {
  // Every allocation happens before fork, because the child may only make async-signal-safe calls.
  auto args = arguments;
  auto env = environnement(ajouts);
  auto argv = pointeurs(args);
  auto envp = pointeurs(env);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) {
    // The group is also set by the parent so that a kill of `-pid` cannot reach the child before
    // it has its own group.
    if (pid > 0) setpgid(pid, pid);  // as the child does: whichever runs first
    return pid;
  }
  // Child: only async-signal-safe calls until exec.
  (void)fd_enfant;  // created without close-on-exec by the caller, so the child keeps it
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // If the parent died before prctl took effect, the death signal would never arrive, so the child
  // leaves at once.
  if (getppid() != parent) _exit(127);
  setpgid(0, 0);
  // Standard input comes from /dev/null; standard output goes to `sortie` when one is given;
  // standard error stays inherited.
  const int nul = open("/dev/null", O_RDONLY);
  if (nul >= 0) dup2(nul, 0);
  if (sortie >= 0) dup2(sortie, 1);
  sigset_t vide;
  sigemptyset(&vide);
  sigprocmask(SIG_SETMASK, &vide, nullptr);
  execvpe(argv[0], argv.data(), envp.data());
  // 127 is the exit code seen when exec fails.
  _exit(127);
}

}  // namespace

Processus::Processus(const std::vector<std::string>& arguments, const std::vector<std::string>& env,
                     int fd_enfant)
    : pid_(lancer(arguments, env, fd_enfant, -1)) {}

// The source is left with pid -1, so its destructor stops nothing.
Processus::Processus(Processus&& autre) noexcept
    : pid_(std::exchange(autre.pid_, -1)), statut_(autre.statut_) {}

Processus& Processus::operator=(Processus&& autre) noexcept {
  if (this != &autre) {
    arreter();
    pid_ = std::exchange(autre.pid_, -1);
    statut_ = autre.statut_;
  }
  return *this;
}

Processus::~Processus() { arreter(); }

bool Processus::en_cours() {
  if (pid_ <= 0 || statut_) return false;
  int s = 0;
  if (waitpid(pid_, &s, WNOHANG) == pid_) {
    // A child killed by a signal reports 128 plus the signal number, so SIGTERM (15) gives 143.
    statut_ = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
    return false;
  }
  return true;
}

std::optional<int> Processus::attendre(std::chrono::milliseconds limite) {
  const auto fin = std::chrono::steady_clock::now() + limite;
  while (en_cours()) {
    if (std::chrono::steady_clock::now() >= fin) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return statut_;
}

void Processus::arreter() {
  if (pid_ <= 0) return;
  // The whole group: children the program started go with it.
  kill(-pid_, SIGTERM);
  if (!attendre(std::chrono::seconds(5))) {
    kill(-pid_, SIGKILL);
    attendre(std::chrono::seconds(10));
  }
  // This last KILL also reaches members of the group that outlived the leader; the cached status
  // survives the reset of the pid.
  kill(-pid_, SIGKILL);
  pid_ = -1;
}

std::optional<std::string> sortie_de(const std::vector<std::string>& arguments,
                                     const std::vector<std::string>& env,
                                     std::chrono::seconds limite) {
  int tube[2];
  // The write end is placed on the child's descriptor 1 by dup2, which clears close-on-exec on the
  // copy only.
  if (pipe2(tube, O_CLOEXEC) != 0) return std::nullopt;
  const int pid = lancer(arguments, env, -1, tube[1]);
  // The parent closes its write end so that a read returns end of file once every holder of that
  // end in the child has closed it.
  close(tube[1]);
  if (pid <= 0) {
    close(tube[0]);
    return std::nullopt;
  }
  std::string sortie;
  const auto fin = std::chrono::steady_clock::now() + limite;
  for (;;) {
    const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(
        fin - std::chrono::steady_clock::now());
    if (reste.count() <= 0) break;
    pollfd p{tube[0], POLLIN, 0};
    // A timeout or poll error stops the reading, and the deadline left over still bounds the wait
    // below.
    if (poll(&p, 1, int(reste.count())) <= 0) break;
    char tampon[4096];
    const auto lu = read(tube[0], tampon, sizeof tampon);
    if (lu <= 0) break;
    sortie.append(tampon, std::size_t(lu));
  }
  close(tube[0]);
  int s = 0;
  while (waitpid(pid, &s, WNOHANG) != pid) {
    // Past the deadline the whole group is killed and reaped, and the result is none even when
    // some output was read.
    if (std::chrono::steady_clock::now() >= fin) {
      kill(-pid, SIGKILL);
      waitpid(pid, &s, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!WIFEXITED(s) || WEXITSTATUS(s) != 0) return std::nullopt;
  return sortie;
}

}  // namespace vornal::test
