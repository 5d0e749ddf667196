#pragma once
// The snapshot the page asks for to decide what to show.

#include <cstdint>
#include <optional>
#include <string>

#include "commandes/partage.hpp"

namespace vornal {

struct EtatInitial {
  std::string version_lanceur;
  std::optional<std::string> dossier;
  std::string dossier_defaut;
  bool installe = false;
  std::uint32_t build_local = 0;
  std::string patch_local;
  std::uint32_t notes_vues = 0;
  std::optional<std::string> joueur;
  bool en_jeu = false;
  // A page loaded again during an installation it did not start shows it.
  bool installation_en_cours = false;
};

EtatInitial construire_etat_initial(const Partage& partage);

// One compact object, the keys in declaration order.
std::string etat_initial_vers_json(const EtatInitial& etat);

}  // namespace vornal
