#pragma once
// A program a test starts that dies with the thread that started it, so a
// failing or killed test leaves none behind.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vornal::test {

// Forks and execs `mots` (the first is the program's path) with the
// environment `environnement`; `entree`/`sortie` are the child's stdin and
// stdout (-1: /dev/null), its stderr goes to /dev/null.
pid_t lancer_lie(const std::vector<std::string>& mots,
                 const std::vector<std::string>& environnement, int entree = -1, int sortie = -1);

// This process's own environment, as lancer_lie takes it.
std::vector<std::string> environnement_actuel();

// How a child ended.
struct FinEnfant {
  bool a_fini = false;  // before the bound; otherwise it was killed
  int code = -1;        // its exit code, when it exited
  int signal = 0;       // the signal that ended it, if one did
};

// Waits for the child `pid` at most `borne`, then kills it: for what could
// hang for ever (an open that waits on a FIFO) and must fail instead.
FinEnfant attendre_enfant(pid_t pid, std::chrono::seconds borne = std::chrono::seconds(120));

// Runs `corps` in a forked child that exits with its result (nothing of this
// process is torn down there), and waits for it as attendre_enfant does.
FinEnfant dans_un_enfant(const std::function<int()>& corps,
                         std::chrono::seconds borne = std::chrono::seconds(120));

}  // namespace vornal::test
