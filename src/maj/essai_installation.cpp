/*
 * Runs the install engine once without a window and records it in a report file.
 * essai_installation creates lanceur/, writes a header line, then calls essai_deroulement, which
 * checks and reserves the folder, fetches the manifest and runs installer_fichiers. Progress
 * arrives through a callback that the engine's ticker threads call, so the report's mutex guards
 * the time of the last progress line. The run ends with an OK or ECHEC line and the exit code 0 or
 * 1.
 */
#include "maj/essai_installation.hpp"

#include "base/version.hpp"
#include "lanceur/dossier_jeu.hpp"
#include "maj/client_maj.hpp"
#include "maj/decimales.hpp"
#include "maj/installation.hpp"
#include "maj/manifeste_signe.hpp"
#include "plateforme/chemins.hpp"
#include "plateforme/fichiers.hpp"

namespace vornal {

namespace fs = std::filesystem;
using Horloge = std::chrono::steady_clock;

void ajouter_ligne(const fs::path& fichier, std::string_view texte) {
  std::string ligne(texte);
  ligne.push_back('\n');
  // One write of the whole line, in append mode, never through a link.
  (void)plateforme::ajouter_octets(fichier, ligne);
}

void essai_progression(RapportEssai& rapport, const Progression& p) {
  std::lock_guard verrou(rapport.mutex);
  const auto maintenant = Horloge::now();
  // The first test rejects a clock reading that is not after the last line. Because the header
  // sets derniere_ligne at start, the first progress line appears 2 s into the run, unless a phase
  // completes first.
  const bool deux_secondes = maintenant > rapport.derniere_ligne &&
                             maintenant - rapport.derniere_ligne >= std::chrono::seconds(2);
  // A total of 0 never counts as complete, so an empty phase prints only under the 2 s rule. With
  // fait 500 and total 500, a line prints even 0.3 s after the last one.
  const bool complet = p.total >= 1 && p.fait >= p.total;
  if (!deux_secondes && !complet) return;
  rapport.derniere_ligne = maintenant;
  // vitesse is in bytes per second, shown with one decimal: 12 345 678 gives 12.3 Mo/s.
  ajouter_ligne(rapport.fichier, p.phase + " " + std::to_string(p.fait) + "/" +
                                     std::to_string(p.total) + " octets, " +
                                     std::to_string(p.fichiers_faits) + "/" +
                                     std::to_string(p.fichiers_total) + " fichiers, " +
                                     decimales(p.vitesse / 1'000'000.0, 1) + " Mo/s");
}

Resultat<std::string> essai_deroulement(const fs::path& dossier, bool reparer,
                                        const RappelProgression& rappel,
                                        const ParametresMaj& parametres) {
  if (auto valide = valider_dossier(dossier); !valide) return Echec(valide.error());
  // The reservation is kept in a local for the rest of the run rather than dropped after the
  // check.
  const auto reserve = reserver_dossier(dossier);
  if (!reserve) return Echec(reserve.error());
  const ClientMaj client = client_maj();
  const auto manifeste = obtenir_manifeste(client, parametres.pause_signature);
  if (!manifeste) return Echec(manifeste.error());
  const auto debut = Horloge::now();
  // Only the engine itself raises it, after a failed transfer.
  std::atomic<bool> annulation{false};
  const auto etat =
      installer_fichiers(dossier, *manifeste, annulation, reparer, rappel, parametres);
  if (!etat) return Echec(etat.error());
  const auto fin = Horloge::now();
  // A clock that has not moved forward gives 0 s instead of a negative duration.
  const double secondes = fin > debut ? std::chrono::duration<double>(fin - debut).count() : 0.0;
  return "version " + std::to_string(etat->build) +
         " installee : " + std::to_string(etat->fichiers.size()) + " fichiers en " +
         decimales(secondes, 0) + " s";
}

int essai_installation(const fs::path& dossier, bool reparer, const ParametresMaj& parametres) {
  std::error_code ignore;
  // A failure here is ignored: the report lines then fail to write, and the run goes on all the
  // same.
  fs::create_directories(dossier / "lanceur", ignore);
  RapportEssai rapport;
  rapport.fichier = dossier / "lanceur" / "essai.txt";
  rapport.derniere_ligne = Horloge::now();
  ajouter_ligne(rapport.fichier, std::string("essai : lanceur ") + version_lanceur + ", adresse " +
                                     adresse_maj() + ", dossier " +
                                     plateforme::texte_chemin(dossier));
  const auto resultat = essai_deroulement(
      dossier, reparer, [&rapport](Progression p) { essai_progression(rapport, p); }, parametres);
  if (resultat) {
    ajouter_ligne(rapport.fichier, "OK " + *resultat);
    return 0;
  }
  ajouter_ligne(rapport.fichier, "ECHEC " + resultat.error().texte);
  return 1;
}

}  // namespace vornal
