#pragma once
// What the game launch needs of the window shell: its events and its windows.
// The commands' Application extends it; tests use a recording implementation.

#include <memory>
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

class Hote {
 public:
  virtual ~Hote() = default;

  // Emits the event with its payload (JSON text, keys in the record's order)
  // to every web view; callable from any thread.
  virtual void emettre(std::string_view evenement, std::string charge_json) = 0;

  // The window with this label whose every web view carries the same label;
  // none when there is no such window (or it was closed). Any thread.
  virtual std::shared_ptr<Fenetre> fenetre(std::string_view libelle) {
    (void)libelle;
    return nullptr;
  }
};

}  // namespace vornal
