#pragma once
// A program a test starts that dies with the thread that started it, so a
// failing or killed test leaves none behind.

#include <sys/types.h>

#include <string>
#include <vector>

namespace vornal::test {

// Forks and execs `mots` (the first is the program's path) with the
// environment `environnement`; `entree`/`sortie` are the child's stdin and
// stdout (-1: /dev/null), its stderr goes to /dev/null.
pid_t lancer_lie(const std::vector<std::string>& mots, const std::vector<std::string>& environnement,
                 int entree = -1, int sortie = -1);

// This process's own environment, as lancer_lie takes it.
std::vector<std::string> environnement_actuel();

}  // namespace vornal::test
