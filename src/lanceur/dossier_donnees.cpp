/*
 * Derives the launcher's data folder from the user configuration folder, then either creates it
 * for this user or checks its reach; each entry point recomputes the path.
 */
#include "lanceur/dossier_donnees.hpp"

#include "plateforme/dossiers.hpp"
#include "plateforme/portee.hpp"

namespace vornal {

namespace fs = std::filesystem;

fs::path dossier_donnees() {
  const auto base = plateforme::dossier_config_utilisateur();
  return base ? *base / "Vornal" : fs::path();
}

Resultat<fs::path> preparer_dossier_donnees() {
  fs::path dossier = dossier_donnees();
  // The platform call's error text is returned as the reason.
  if (auto cree = plateforme::creer_dossier_prive(dossier); !cree) return Echec(cree.error());
  return dossier;
}

std::optional<fs::path> dossier_donnees_fiable() {
  fs::path dossier = dossier_donnees();
  if (!plateforme::verifier_portee(dossier, plateforme::Portee::prive)) return std::nullopt;
  return dossier;
}

}  // namespace vornal
