#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "plateforme/lancement.hpp"

extern char** environ;

namespace vornal::plateforme {

Resultat<void> lancer_detache(const std::filesystem::path& programme) {
  // An intermediate child starts the program and exits at once, so the
  // program is adopted by init and never lingers as our zombie.
  int tube[2];
  if (::pipe2(tube, O_CLOEXEC) != 0)
    return Echec(texte_erreur_systeme({errno, std::generic_category()}));
  const pid_t intermediaire = ::fork();
  if (intermediaire < 0) {
    const int erreur = errno;
    ::close(tube[0]);
    ::close(tube[1]);
    return Echec(texte_erreur_systeme({erreur, std::generic_category()}));
  }
  if (intermediaire == 0) {
    ::close(tube[0]);
    ::setsid();
    pid_t pid;
    char* argv[] = {const_cast<char*>(programme.c_str()), nullptr};
    int erreur = ::posix_spawn(&pid, programme.c_str(), nullptr, nullptr, argv, environ);
    (void)!::write(tube[1], &erreur, sizeof erreur);
    ::_exit(0);
  }
  ::close(tube[1]);
  int erreur = 0;
  const ssize_t lu = ::read(tube[0], &erreur, sizeof erreur);
  ::close(tube[0]);
  int statut;
  ::waitpid(intermediaire, &statut, 0);
  if (lu != static_cast<ssize_t>(sizeof erreur)) erreur = ECHILD;
  if (erreur != 0) return Echec(texte_erreur_systeme({erreur, std::generic_category()}));
  return {};
}

}  // namespace vornal::plateforme
