#pragma once
// The game-exit watcher: once the client has ended, stops the local server,
// marks the game over, tells the page and brings the window back.

#include <atomic>
#include <memory>

#include "jeu/hote.hpp"
#include "plateforme/processus.hpp"

namespace vornal {

// Body of a detached thread; every failure is ignored and the next step runs.
void surveiller_partie(plateforme::Processus client, plateforme::Processus serveur,
                       std::shared_ptr<std::atomic<bool>> en_jeu, Hote& hote);

}  // namespace vornal
