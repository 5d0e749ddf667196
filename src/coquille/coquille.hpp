#pragma once
// The window shell on GTK 3 and WebKitGTK: one borderless window showing the
// embedded page, the bridge from the page to the commands, and events back.

#include <chrono>
#include <functional>
#include <memory>
#include <span>

#include "base/resultat.hpp"
#include "commandes/commandes.hpp"
#include "coquille/contexte.hpp"

namespace vornal::plateforme {
class Instance;
}

namespace vornal::coquille {

// What the entry configures before the shell exists.
struct Constructeur {
  bool dialogues = false;                   // the native dialog facility (folder picker)
  Partage* partage = nullptr;               // the state handed to every command
  std::function<bool(Appel)> gestionnaire;  // the page's command calls
  bool automatisation = false;              // lets WebKitWebDriver drive the window
  // The user's one launcher, held by this process: a later start brings the
  // window to the front; a self-update gives it up. None: no such claim.
  plateforme::Instance* instance = nullptr;
  // The web-process extension (the page video's media source), as bytes the
  // program carries; empty: the extensions-web folder beside the program.
  std::span<const unsigned char> extension_media;
  std::chrono::steady_clock::time_point debut = std::chrono::steady_clock::now();

  Constructeur& avec_dialogues() {
    dialogues = true;
    return *this;
  }
  Constructeur& avec_partage(Partage& p) {
    partage = &p;
    return *this;
  }
  Constructeur& commandes(std::function<bool(Appel)> g) {
    gestionnaire = std::move(g);
    return *this;
  }
  Constructeur& automatiser(bool oui) {
    automatisation = oui;
    return *this;
  }
};

class Coquille;

// Initialises GTK with the arguments and opens the window on its page; the
// error describes why the shell cannot be built (no display, no state…).
Resultat<std::unique_ptr<Coquille, void (*)(Coquille*)>> construire(Constructeur constructeur,
                                                                    ContexteApplication contexte,
                                                                    int& argc, char**& argv);

// Runs the event loop until the window is closed or an exit is asked;
// returns the exit code.
int executer(Coquille& coquille);

}  // namespace vornal::coquille
