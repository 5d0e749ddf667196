#pragma once
// The windowed start of the launcher: clean-up of the old launcher, the
// start line, the shell with its state and dispatcher, the context built on
// its own thread, then the event loop until the window closes.

#include <filesystem>
#include <functional>

namespace vornal {

// Removes the launcher copy left by a self-update; runs on a detached thread.
using NettoyageAncienLanceur = std::function<void(std::filesystem::path)>;

// Never returns: the process ends with the event loop (0), or with 101 and a
// line on the standard error stream when the start fails. "--automatisation"
// among the arguments lets WebKitWebDriver drive the window.
[[noreturn]] void demarrer_fenetre(int argc, char** argv, NettoyageAncienLanceur nettoyage);

}  // namespace vornal
