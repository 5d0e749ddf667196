#pragma once
// What the commands need of the window shell. The shell implements it; tests
// use a recording implementation.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vornal {

// One window of the shell; every operation is callable from any thread and
// does nothing once the window is gone.
class Fenetre {
 public:
  virtual ~Fenetre() = default;
  virtual void minimiser() = 0;
  virtual void restaurer() = 0;
  virtual void donner_focus() = 0;
  virtual void fermer() = 0;
};

class Application {
 public:
  virtual ~Application() = default;

  // Emits the event with its payload (JSON text, keys in the record's order)
  // to every web view; callable from any thread.
  virtual void emettre(std::string_view evenement, std::string charge_json) = 0;

  // Asks the application to exit with this code; callable from any thread.
  virtual void quitter(int code) = 0;

  // The window with this label whose every web view carries the same label;
  // none when there is no such window (or it was closed). Any thread.
  virtual std::shared_ptr<Fenetre> fenetre(std::string_view libelle) {
    (void)libelle;
    return nullptr;
  }

  // Shows the native folder picker with this title and blocks until the
  // player closes it: the picked location as a path or a file:// address,
  // none when cancelled. Called from a task thread, never the main loop.
  virtual std::optional<std::string> demander_dossier(std::string_view titre) {
    (void)titre;
    return std::nullopt;
  }
};

}  // namespace vornal
