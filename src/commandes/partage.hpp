#pragma once
// The one in-memory state the commands share, for the whole run.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "compte/session.hpp"
#include "maj/manifeste.hpp"

namespace vornal {

// A value reachable only while its mutex is held.
template <class T>
class Garde {
 public:
  class Acces {
   public:
    Acces(std::mutex& m, T& v) : verrou_(m), valeur_(v) {}
    T& operator*() { return valeur_; }
    T* operator->() { return &valeur_; }

   private:
    std::unique_lock<std::mutex> verrou_;
    T& valeur_;
  };

  Acces verrouiller() { return Acces(mutex_, valeur_); }

 private:
  std::mutex mutex_;
  T valeur_{};
};

struct Partage {
  // Shared handles, so the install engine and the game watcher can keep them
  // beyond the command that started them.
  std::shared_ptr<std::atomic<bool>> annulation = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> en_jeu = std::make_shared<std::atomic<bool>>(false);
  // Held only to copy or replace; never across the network or with `session`.
  // Shared, so an installation uses the kept manifest without a copy of it.
  Garde<std::shared_ptr<const Manifeste>> manifeste;
  // Each task runs on a thread of its own, so a blocking mutex held across an
  // accounts request only makes the other account tasks wait.
  Garde<EtatSession> session;
  std::atomic<bool> installation_en_cours{false};
  // The first `jouer` of the run stops the server a crashed launcher left.
  std::once_flag serveur_orphelin;
};

}  // namespace vornal
