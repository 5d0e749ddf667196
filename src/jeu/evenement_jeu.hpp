#pragma once
// The event `jeu`: the page learns through it that a game started or ended.

#include <optional>
#include <string>

#include "jeu/hote.hpp"

namespace vornal {

struct EvenementJeu {
  std::string etat;  // "en_cours" or "arrete"
  std::optional<std::string> message;
};

// {"etat":…,"message":…}, compact and in that order, to every web view;
// callable from any thread.
void emettre_jeu(Hote& hote, const EvenementJeu& evenement);

}  // namespace vornal
