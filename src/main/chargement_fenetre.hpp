#pragma once
// GTK and WebKit are loaded by the windowed start only: the headless
// installation starts without them.

#include "base/resultat.hpp"

namespace vornal {

// Loads the window libraries and fills the table the program calls them
// through; does nothing in a build that links them as usual.
Resultat<void> charger_bibliotheques_fenetre();

}  // namespace vornal
