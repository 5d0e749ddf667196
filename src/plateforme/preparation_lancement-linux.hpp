#pragma once
// What the backends that start a child with posix_spawn share.

#include <signal.h>
#include <spawn.h>

namespace vornal::plateforme {

// Signals a fresh program expects at their default action.
inline constexpr int signaux_par_defaut[] = {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD};

// The spawn's attribute and file-action objects, released on every path. The
// child leads a process group of its own, so a forced end reaches its own
// children, and gets its signals as a fresh program expects them.
struct Preparation {
  posix_spawnattr_t attributs;
  posix_spawn_file_actions_t actions;
  Preparation() {
    posix_spawnattr_init(&attributs);
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_setflags(
        &attributs, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributs, 0);
    sigset_t signaux;
    sigemptyset(&signaux);
    posix_spawnattr_setsigmask(&attributs, &signaux);
    for (int signal : signaux_par_defaut) sigaddset(&signaux, signal);
    posix_spawnattr_setsigdefault(&attributs, &signaux);
  }
  ~Preparation() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributs);
  }
  Preparation(const Preparation&) = delete;
  Preparation& operator=(const Preparation&) = delete;
};

}  // namespace vornal::plateforme
