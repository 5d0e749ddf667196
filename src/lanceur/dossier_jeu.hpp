#pragma once
// Install-folder rules and the default install folder.

#include <filesystem>
#include <string>

#include "base/resultat.hpp"
#include "plateforme/verrou.hpp"

namespace vornal {

// Checks the folder is full and writable; on success <dossier>/lanceur exists.
Resultat<void> valider_dossier(const std::filesystem::path& dossier);

// The folder for one installation alone: the lock <dossier>/lanceur/verrou,
// held until the value goes. Fails while another process installs there.
Resultat<plateforme::VerrouFichier> reserver_dossier(const std::filesystem::path& dossier);

// The folder the install dialog proposes, probed on disk each time; never
// one other users can write or the launcher's data folder; empty when no
// such folder is known.
std::string dossier_par_defaut();

}  // namespace vornal
