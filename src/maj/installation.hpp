#pragma once
// The install engine: brings an install folder in line with a verified
// manifest (classify, re-hash, check the space, download a few at a time
// (`ParametresMaj::transferts_max`), replace in place, remove dropped files,
// record the version).

#include <atomic>
#include <filesystem>
#include <string>

#include "base/resultat.hpp"
#include "maj/etat_local.hpp"
#include "maj/manifeste.hpp"
#include "maj/parametres_maj.hpp"
#include "maj/progression.hpp"

namespace vornal {

// The record as just written, or the first failure. The engine raises
// `annulation` itself after a failed transfer and never lowers it.
Resultat<EtatLocal> installer_fichiers(const std::filesystem::path& dossier,
                                       const Manifeste& manifeste, std::atomic<bool>& annulation,
                                       bool reparer, const RappelProgression& rappel,
                                       const ParametresMaj& parametres = {});

// "Espace disque insuffisant : il faut {:.1} Go, il reste {:.1} Go."
std::string message_espace_disque(double il_faut_go, double il_reste_go);

}  // namespace vornal
