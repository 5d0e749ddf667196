#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <string_view>
#include <system_error>
#include <thread>

#include "plateforme/preparation_lancement-linux.hpp"
#include "plateforme/processus.hpp"

extern char** environ;

namespace vornal::plateforme {

namespace fs = std::filesystem;

namespace {

std::string texte_errno(int code) {
  return texte_erreur_systeme(std::error_code(code, std::system_category()));
}

bool nom_de(std::string_view entree, std::string_view nom) {
  return entree.size() > nom.size() && entree.starts_with(nom) && entree[nom.size()] == '=';
}

std::vector<std::string> environnement(const DemandeProcessus& demande) {
  std::vector<std::string> resultat;
  for (char** entree = environ; entree && *entree; ++entree) {
    const std::string_view texte(*entree);
    const auto cache = [&](std::string_view nom) { return nom_de(texte, nom); };
    if (std::ranges::any_of(demande.variables_retirees, cache)) continue;
    if (std::ranges::any_of(demande.variables, [&](const auto& v) { return cache(v.first); }))
      continue;
    resultat.emplace_back(texte);
  }
  for (const auto& [nom, valeur] : demande.variables) resultat.push_back(nom + "=" + valeur);
  return resultat;
}

std::vector<char*> pointeurs(std::vector<std::string>& textes) {
  std::vector<char*> resultat;
  for (std::string& texte : textes) resultat.push_back(texte.data());
  resultat.push_back(nullptr);
  return resultat;
}

// What a child bound to the launcher is started with, built before the fork.
struct Lancement {
  std::vector<std::string> mots;       // the program's path, then its arguments
  std::vector<std::string> variables;  // its whole environment
  std::string dossier;
  bool flux_nuls = false;
};

// The forked child, up to its exec: system calls only, since the launcher
// has other threads. An error goes to `rapport` as errno.
[[noreturn]] void executer_enfant(char* const* argv, char* const* envp, const Lancement& l,
                                  pid_t parent, int rapport) {
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The launcher ended before the line above: nothing would stop the child.
  if (::getppid() != parent) ::_exit(127);
  ::setpgid(0, 0);
  struct sigaction defaut {};
  defaut.sa_handler = SIG_DFL;
  for (int signal : signaux_par_defaut) ::sigaction(signal, &defaut, nullptr);
  sigset_t aucun;
  sigemptyset(&aucun);
  ::sigprocmask(SIG_SETMASK, &aucun, nullptr);
  int erreur = 0;
  if (::chdir(l.dossier.c_str()) != 0) {
    erreur = errno;
  } else {
    if (l.flux_nuls) {
      const int nul = ::open("/dev/null", O_RDWR);
      for (int flux : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(nul, flux);
      if (nul > STDERR_FILENO) ::close(nul);
    }
    // None of ours stays open in it; `rapport` closes with the exec.
    ::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execve(argv[0], argv, envp);
    erreur = errno;
  }
  while (::write(rapport, &erreur, sizeof erreur) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// PR_SET_PDEATHSIG fires when the *thread* that forked ends, not the
// process: the child is forked by a thread of its own that lives until the
// child has ended, whatever thread asked for it. That thread only waits.
Resultat<int> demarrer_lie(Lancement lancement) {
  std::promise<std::pair<pid_t, int>> promesse;  // the child, or errno
  auto reponse = promesse.get_future();
  auto corps = [l = std::move(lancement), promesse = std::move(promesse)]() mutable {
    std::vector<char*> argv = pointeurs(l.mots);
    std::vector<char*> envp = pointeurs(l.variables);
    int tube[2];
    if (::pipe2(tube, O_CLOEXEC) != 0) return promesse.set_value({-1, errno});
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) executer_enfant(argv.data(), envp.data(), l, parent, tube[1]);
    const int erreur_fork = errno;
    ::close(tube[1]);
    if (pid < 0) {
      ::close(tube[0]);
      return promesse.set_value({-1, erreur_fork});
    }
    // Nothing to read once the exec has closed the pipe.
    int erreur = 0;
    ssize_t lu;
    do lu = ::read(tube[0], &erreur, sizeof erreur);
    while (lu < 0 && errno == EINTR);
    ::close(tube[0]);
    if (lu == static_cast<ssize_t>(sizeof erreur)) {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      return promesse.set_value({-1, erreur});
    }
    promesse.set_value({pid, 0});
    // Left for the handle to collect: only its end is awaited here.
    siginfo_t info;
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
  };
  try {
    std::thread(std::move(corps)).detach();
  } catch (const std::system_error& e) {
    return Echec(texte_erreur_systeme(e.code()));
  }
  const auto [pid, erreur] = reponse.get();
  if (pid < 0) return Echec(texte_errno(erreur));
  return pid;
}

}  // namespace

Resultat<Processus> Processus::demarrer(const DemandeProcessus& demande) {
  std::error_code erreur;
  const fs::path programme = fs::absolute(demande.programme, erreur);
  if (erreur) return Echec(texte_erreur_systeme(erreur));

  if (demande.lie_au_lanceur) {
    Lancement l{
        {programme.string()}, environnement(demande), demande.dossier.string(), demande.flux_nuls};
    l.mots.insert(l.mots.end(), demande.arguments.begin(), demande.arguments.end());
    auto pid = demarrer_lie(std::move(l));
    if (!pid) return Echec(pid.error());
    return Processus(*pid);
  }

  Preparation p;
  const std::string dossier = demande.dossier.string();
  posix_spawn_file_actions_addchdir_np(&p.actions, dossier.c_str());
  if (demande.flux_nuls) {
    posix_spawn_file_actions_addopen(&p.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&p.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&p.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  // Like a child that inherits no handles: none of ours stays open in it.
  posix_spawn_file_actions_addclosefrom_np(&p.actions, STDERR_FILENO + 1);

  std::vector<std::string> mots{programme.string()};
  mots.insert(mots.end(), demande.arguments.begin(), demande.arguments.end());
  std::vector<std::string> variables = environnement(demande);
  std::vector<char*> argv = pointeurs(mots);
  std::vector<char*> envp = pointeurs(variables);

  pid_t pid = -1;
  const int code = posix_spawn(&pid, argv[0], &p.actions, &p.attributs, argv.data(), envp.data());
  if (code != 0) return Echec(texte_errno(code));
  return Processus(pid);
}

Processus::Processus(Processus&& autre) noexcept
    : pid_(std::exchange(autre.pid_, -1)), recueilli_(std::exchange(autre.recueilli_, false)) {}

Processus& Processus::operator=(Processus&& autre) noexcept {
  if (this != &autre) {
    if (pid_ > 0 && !recueilli_) (void)terminer();
    pid_ = std::exchange(autre.pid_, -1);
    recueilli_ = std::exchange(autre.recueilli_, false);
  }
  return *this;
}

Processus::~Processus() {
  if (pid_ > 0 && !recueilli_) (void)terminer();
}

std::optional<bool> Processus::termine() {
  if (pid_ <= 0) return std::nullopt;
  if (recueilli_) return true;
  // WNOWAIT leaves the ended child unreaped: its identifier, and so its
  // process group, cannot be reused before `terminer` has reached them.
  siginfo_t info;
  std::memset(&info, 0, sizeof info);
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return std::nullopt;
  return info.si_pid == pid_;
}

Resultat<void> Processus::attendre() {
  if (pid_ <= 0) return Echec(texte_errno(ECHILD));
  if (recueilli_) return {};
  int etat = 0;
  while (::waitpid(pid_, &etat, 0) < 0) {
    if (errno != EINTR) return Echec(texte_errno(errno));
  }
  recueilli_ = true;
  return {};
}

Resultat<void> Processus::terminer() {
  if (pid_ <= 0) return Echec(texte_errno(ESRCH));
  if (recueilli_) return {};
  // The group first, then the child itself in case it left the group.
  const bool groupe = ::kill(-pid_, SIGKILL) == 0;
  const int erreur_groupe = errno;
  const bool seul = ::kill(pid_, SIGKILL) == 0;
  auto attente = attendre();
  if (!attente) return attente;
  if (!groupe && !seul) return Echec(texte_errno(erreur_groupe));
  return {};
}

void rendre_executable(const fs::path& programme) {
  std::error_code erreur;
  const fs::file_status etat = fs::status(programme, erreur);
  if (erreur || !fs::is_regular_file(etat)) return;
  if ((etat.permissions() & fs::perms::owner_exec) != fs::perms::none) return;
  fs::permissions(programme, fs::perms::owner_exec, fs::perm_options::add, erreur);
}

}  // namespace vornal::plateforme
