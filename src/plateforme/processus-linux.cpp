#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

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

// The spawn's attribute and file-action objects, released on every path.
struct Preparation {
  posix_spawnattr_t attributs;
  posix_spawn_file_actions_t actions;
  Preparation() {
    posix_spawnattr_init(&attributs);
    posix_spawn_file_actions_init(&actions);
  }
  ~Preparation() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributs);
  }
  Preparation(const Preparation&) = delete;
  Preparation& operator=(const Preparation&) = delete;
};

}  // namespace

Resultat<Processus> Processus::demarrer(const DemandeProcessus& demande) {
  std::error_code erreur;
  const fs::path programme = fs::absolute(demande.programme, erreur);
  if (erreur) return Echec(texte_erreur_systeme(erreur));

  Preparation p;
  // Own process group, so a forced end reaches the child's own children;
  // signals as a fresh program expects them.
  posix_spawnattr_setflags(&p.attributs,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&p.attributs, 0);
  sigset_t signaux;
  sigemptyset(&signaux);
  posix_spawnattr_setsigmask(&p.attributs, &signaux);
  for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD})
    sigaddset(&signaux, signal);
  posix_spawnattr_setsigdefault(&p.attributs, &signaux);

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
