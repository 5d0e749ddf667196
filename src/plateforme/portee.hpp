#pragma once
// Whether other users of the machine can reach a folder: own it, or write
// where it stands and put a folder of theirs in its place.

#include <cstdint>
#include <filesystem>

#include "base/resultat.hpp"

namespace vornal::plateforme {

enum class Portee : std::uint8_t {
  // The launcher's own folder, which it creates itself: this user's (or
  // root's), written by no one else. Above it a folder others may write is
  // fine when it is sticky (as /tmp): no one but its owner can move it aside.
  prive,
  // A folder to propose for the game, not made now: no folder others may
  // write may hold a part still missing, sticky or not, or another user could
  // make it first and have the player install into hers.
  proposee,
};

// Fails, naming the part at fault, when another user (root aside) owns the
// existing part of the path or could change it. A part that does not exist
// yet ends the check; a missing folder passes.
Resultat<void> verifier_portee(const std::filesystem::path& chemin, Portee portee);

// Creates the folder and its missing parents for this user alone (0700),
// then checks it as `Portee::prive`. The system's text, or the check's.
Resultat<void> creer_dossier_prive(const std::filesystem::path& dossier);

}  // namespace vornal::plateforme
