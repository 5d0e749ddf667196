/*
 * Runs a function as another user in a forked child and collects the text it returns through a
 * pipe, and changes a path's owner and mode. The parent reads the pipe to its end, which comes
 * once the child exits and its write end closes, then reaps the child; only an exit code of 0
 * turns the text into a result.
 */
#include "outils/autre_utilisateur.hpp"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "outils/enfant_lie.hpp"

namespace vornal::test {

namespace fs = std::filesystem;

namespace {

// Loops because write may take fewer bytes than asked; on an error other than EINTR it stops,
// leaving the rest unwritten.
void ecrire_tout(int fd, const std::string& texte) {
  std::size_t fait = 0;
  while (fait < texte.size()) {
    const ssize_t n = ::write(fd, texte.data() + fait, texte.size() - fait);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    fait += static_cast<std::size_t>(n);
  }
}

}  // namespace

Resultat<std::string> en_tant_que(uid_t uid, const std::function<std::string()>& corps) {
  if (::geteuid() != 0) return Echec("pas root : impossible de changer d'utilisateur");
  int tube[2];
  if (::pipe2(tube, O_CLOEXEC) != 0) return Echec(std::strerror(errno));
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect no death signal would ever come; comparing with
    // the pid saved before fork catches that case.
    if (::getppid() != parent) ::_exit(127);
    ::close(tube[0]);
    // Groups and gid are changed before setuid because after giving up root the child could no
    // longer change them; 126 reports this failure.
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(126);
    ecrire_tout(tube[1], corps());
    ::_exit(0);
  }
  ::close(tube[1]);
  // The parent's write end is already closed here, since while it stays open the read loop below
  // never reaches end of file.
  if (pid < 0) {
    ::close(tube[0]);
    return Echec(std::strerror(errno));
  }
  std::string texte;
  char morceau[4096];
  for (;;) {
    const ssize_t n = ::read(tube[0], morceau, sizeof morceau);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    texte.append(morceau, static_cast<std::size_t>(n));
  }
  ::close(tube[0]);
  const FinEnfant fin = attendre_enfant(pid);
  if (!fin.a_fini || fin.code != 0)
    return Echec("l'enfant a fini par le code " + std::to_string(fin.code) + ", signal " +
                 std::to_string(fin.signal));
  return texte;
}

void donner(const fs::path& chemin, uid_t uid, fs::perms droits) {
  // The uid doubles as the gid; lchown changes a symlink itself, and its mode is left alone
  // because permissions would follow it to the target.
  if (::lchown(chemin.c_str(), uid, uid) != 0) return;
  if (!fs::is_symlink(fs::symlink_status(chemin))) fs::permissions(chemin, droits);
}

}  // namespace vornal::test
