#pragma once
// What the commands need of the window shell. The shell implements it; tests
// use a recording implementation.

#include <optional>
#include <string>
#include <string_view>

#include "jeu/hote.hpp"

namespace vornal {

class Application : public Hote {
 public:
  // Asks the application to exit with this code; callable from any thread.
  virtual void quitter(int code) = 0;

  // Gives up this launcher's claim to be the user's one launcher, so that the
  // one it starts next (a self-update) is not turned away; blocks until done.
  // Any thread but the main loop's.
  virtual void ceder_instance() {}

  // Shows the native folder picker with this title and blocks until the
  // player closes it: the picked location as a path or a file:// address,
  // none when cancelled. Called from a task thread, never the main loop.
  virtual std::optional<std::string> demander_dossier(std::string_view titre) {
    (void)titre;
    return std::nullopt;
  }
};

}  // namespace vornal
