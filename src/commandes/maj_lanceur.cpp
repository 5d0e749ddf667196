/*
 * Replaces the running launcher with the one the kept manifest announces, then starts the new one
 * and quits. `mettre_a_jour` does the work in a fixed order: read the announcement, replace the
 * file, give up the single instance, launch detached, then quit. `maj_lanceur` turns its failure
 * into the page's error.
 */
#include "commandes/maj_lanceur.hpp"

#include "maj/remplacement_lanceur.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/lancement.hpp"

namespace vornal {

namespace fs = std::filesystem;

namespace {

Resultat<void> mettre_a_jour(Appel& appel, const ParametresMaj& parametres,
                             const Resultat<fs::path>& executable) {
  std::optional<Lanceur> annonce;
  // The announcement is copied under the manifest guard, and the lock ends with this statement,
  // before any file work.
  if (const auto& manifeste = *appel.partage.manifeste.verrouiller(); manifeste)
    annonce = manifeste->lanceur;
  // No kept manifest and no announced launcher give the same refusal, checked before the
  // executable's own error.
  if (!annonce) return Echec("Aucune mise à jour du launcher.");
  if (!executable) return Echec(executable.error());
  if (auto remplace = remplacer_lanceur(*annonce, *executable, parametres); !remplace)
    return remplace;
  // The new launcher must find the instance free, or it would hand over to us.
  appel.application.ceder_instance();
  if (auto lance = plateforme::lancer_detache(*executable); !lance) return lance;
  // Reached only after the detached start succeeded.
  appel.application.quitter(0);
  return {};
}

}  // namespace

ReponsePage maj_lanceur(Appel& appel, const ParametresMaj& parametres,
                        const Resultat<fs::path>& executable) {
  if (auto fait = mettre_a_jour(appel, parametres, executable); !fait) return Echec(fait.error());
  return rien_json;
}

ReponsePage commande_maj_lanceur(Appel& appel) {
  return maj_lanceur(appel, {}, plateforme::chemin_executable());
}

}  // namespace vornal
