#include "jeu/serveur_local.hpp"

#include "lanceur/journal.hpp"
#include "plateforme/chemins.hpp"
#include "plateforme/connexion.hpp"
#include "plateforme/processus.hpp"

namespace vornal {

bool serveur_local_repond(std::chrono::milliseconds delai) {
  return plateforme::connexion_locale_etablie(port_serveur_local, delai);
}

bool serveur_local_present() { return serveur_local_repond(std::chrono::milliseconds(300)); }

void arreter_serveur_orphelin(const std::filesystem::path& dossier_jeu) {
  const auto serveur = dossier_jeu / "serveur";
  const auto arretes = plateforme::arreter_processus_dans(serveur);
  // Its children die with its group, so the number found says little.
  if (!arretes.empty())
    journaliser("serveur local orphelin arrete dans " + plateforme::texte_chemin(serveur));
}

}  // namespace vornal
