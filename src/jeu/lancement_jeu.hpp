#pragma once
// One game launch: the local server, its readiness, the client, and the
// hand-over to the icon thread and the game-exit watcher.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "base/resultat.hpp"
#include "compte/session.hpp"
#include "jeu/hote.hpp"
#include "jeu/icone_jeu.hpp"

namespace vornal {

struct ParametresLancement {
  std::filesystem::path python;
  std::filesystem::path client;
  std::filesystem::path dossier;
  std::optional<Compte> compte;
  std::shared_ptr<std::atomic<bool>> en_jeu;  // the watcher clears it
  Hote& hote;
};

// The readiness wait: at most `cycles_max` cycles of a pause, then one
// connection attempt.
struct CadenceLancement {
  int cycles_max = 80;
  std::chrono::milliseconds pause{250};
  std::chrono::milliseconds delai_connexion{300};
  CadenceIcone icone;
};

// Success once the client runs; else the French text for the page. No server
// process is left behind on any failure.
Resultat<void> lancer_partie(ParametresLancement parametres, const CadenceLancement& cadence = {});

}  // namespace vornal
