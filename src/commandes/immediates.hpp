#pragma once
// The five commands answered before the dispatcher returns, and the folder
// opener they share.

#include <filesystem>

#include "base/resultat.hpp"
#include "commandes/commandes.hpp"

namespace vornal {

ReponsePage commande_etat_initial(Appel& appel);
ReponsePage commande_annuler(Appel& appel);
ReponsePage commande_ouvrir(Appel& appel);
ReponsePage commande_ouvrir_lien(Appel& appel);
ReponsePage commande_notes_vues(Appel& appel);

Resultat<void> ouvrir_dossier(const std::filesystem::path& chemin);

}  // namespace vornal
