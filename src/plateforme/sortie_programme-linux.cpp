#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "plateforme/preparation_lancement-linux.hpp"
#include "plateforme/sortie_programme.hpp"

extern char** environ;

namespace vornal::plateforme {

namespace {

std::string texte_errno(int code) {
  return texte_erreur_systeme(std::error_code(code, std::system_category()));
}

struct Descripteur {
  int fd = -1;
  explicit Descripteur(int f) : fd(f) {}
  ~Descripteur() {
    if (fd >= 0) ::close(fd);
  }
  Descripteur(const Descripteur&) = delete;
  Descripteur& operator=(const Descripteur&) = delete;
};

}  // namespace

Resultat<SortieProgramme> executer_brievement(const std::filesystem::path& programme,
                                              const std::vector<std::string>& arguments,
                                              std::chrono::milliseconds delai, std::size_t limite) {
  int tube[2];
  if (::pipe2(tube, O_CLOEXEC) != 0) return Echec(texte_errno(errno));
  Descripteur lecture{tube[0]}, ecriture{tube[1]};

  Preparation p;
  posix_spawn_file_actions_addopen(&p.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&p.actions, ecriture.fd, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&p.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&p.actions, STDERR_FILENO + 1);

  std::vector<std::string> mots{programme.string()};
  mots.insert(mots.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& mot : mots) argv.push_back(mot.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  int code = 0;
  // A file just written may still be open for writing in a child another
  // thread is forking (until its exec closes it): that passes.
  for (int essai = 0; essai < 20; ++essai) {
    code = ::posix_spawn(&pid, argv[0], &p.actions, &p.attributs, argv.data(), environ);
    if (code != ETXTBSY) break;
    ::poll(nullptr, 0, 50);
  }
  if (code != 0) return Echec(texte_errno(code));
  ::close(std::exchange(ecriture.fd, -1));

  SortieProgramme resultat;
  const auto fin = std::chrono::steady_clock::now() + delai;
  // Read until the output closes (the program and whatever inherited it are
  // gone) or the time is up; what is past the limit is read and dropped.
  for (;;) {
    const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(
        fin - std::chrono::steady_clock::now());
    if (reste.count() <= 0) {
      resultat.hors_delai = true;
      break;
    }
    pollfd attente{lecture.fd, POLLIN, 0};
    const int pret = ::poll(&attente, 1, static_cast<int>(reste.count()));
    if (pret < 0 && errno == EINTR) continue;
    if (pret <= 0) continue;  // the deadline is checked above
    char tampon[4096];
    const ssize_t lu = ::read(lecture.fd, tampon, sizeof tampon);
    if (lu < 0 && errno == EINTR) continue;
    if (lu <= 0) break;
    const std::size_t place = limite - std::min(limite, resultat.sortie.size());
    resultat.sortie.append(tampon, std::min(place, static_cast<std::size_t>(lu)));
  }
  if (resultat.hors_delai) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
  }
  // Its output closed: the exit follows; a program that closed its output
  // and goes on is bounded by the same deadline. The ended child is left
  // unreaped until its group is killed, so that no other process can have
  // taken its identifier.
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      return Echec(texte_errno(errno));
    }
    if (info.si_pid == pid) break;
    if (std::chrono::steady_clock::now() >= fin) {
      resultat.hors_delai = true;
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      continue;
    }
    ::poll(nullptr, 0, 10);
  }
  // Whatever it started and left behind goes with it.
  ::kill(-pid, SIGKILL);
  int etat = 0;
  while (::waitpid(pid, &etat, 0) < 0 && errno == EINTR) {
  }
  if (resultat.hors_delai) return resultat;
  if (WIFEXITED(etat)) resultat.code = WEXITSTATUS(etat);
  if (WIFSIGNALED(etat)) resultat.signal = WTERMSIG(etat);
  return resultat;
}

}  // namespace vornal::plateforme
