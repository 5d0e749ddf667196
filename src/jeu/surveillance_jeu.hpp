#pragma once
// The game-exit watcher: once the client has ended, stops the local server,
// marks the game over, tells the page and brings the window back.

#include <atomic>
#include <filesystem>
#include <memory>

#include "jeu/hote.hpp"
#include "plateforme/processus.hpp"

namespace vornal {

// Body of a detached thread; every failure is ignored and the next step runs.
// `dossier_jeu`: where the server's record is dropped once it has ended.
void surveiller_partie(plateforme::Processus client, plateforme::Processus serveur,
                       std::filesystem::path dossier_jeu, std::shared_ptr<std::atomic<bool>> en_jeu,
                       Hote& hote);

}  // namespace vornal
