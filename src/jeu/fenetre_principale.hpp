#pragma once
// The launcher's one window, for the game launch (minimise) and the
// game-exit watcher (restore and focus).

#include <memory>

#include "jeu/hote.hpp"

namespace vornal {

inline constexpr const char* libelle_fenetre_principale = "main";

// The window labelled "main" with its web view, or nothing.
std::shared_ptr<Fenetre> fenetre_principale(Hote& hote);

}  // namespace vornal
