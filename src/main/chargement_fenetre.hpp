#pragma once
// GTK and WebKit are loaded by the windowed start only: the headless
// installation starts without them.

#include <filesystem>

#include "base/resultat.hpp"

namespace vornal {

// Loads the window libraries and fills the table the program calls them
// through; does nothing in a build that links them as usual. A library that
// faults while it is mapped (a truncated file gives SIGBUS) still leaves a
// line in `journal` and on the standard error stream, then the process dies
// of that signal.
Resultat<void> charger_bibliotheques_fenetre(const std::filesystem::path& journal);

}  // namespace vornal
