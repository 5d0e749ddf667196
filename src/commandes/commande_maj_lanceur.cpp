/*
 * Replaces the running launcher with the version the kept manifest announces, then restarts it.
 * The new executable is downloaded beside the current one as name.new and takes the current one's
 * permissions. It swaps in through two renames that keep the previous file as name.old. The new
 * process starts detached and the application is asked to exit with 0; supprimer_ancien_lanceur
 * clears name.old afterwards, retrying while it is still there.
 */
#include <thread>

#include "json/ecriture.hpp"
#include "main/journal.hpp"
#include "main/version.hpp"
#include "maj/commandes_maj.hpp"
#include "maj/telechargement.hpp"
#include "plateforme/chemins.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/lancement.hpp"

namespace vornal {

namespace fs = std::filesystem;

namespace {

Resultat<void> mettre_a_jour(Appel& appel, const ParametresMaj& parametres,
                             const Resultat<fs::path>& executable) {
  std::optional<Lanceur> annonce;
  if (const auto& manifeste = *appel.partage.manifeste.verrouiller(); manifeste) annonce = manifeste->lanceur;
  // Without an announced launcher nothing is downloaded and the current file stays untouched.
  if (!annonce) return Echec("Aucune mise à jour du launcher.");
  if (!executable) return Echec(executable.error());
  const std::string nom = plateforme::texte_chemin(executable->filename());
  // Example: /opt/vornal/lanceur gives /opt/vornal/lanceur.new and /opt/vornal/lanceur.old, all
  // three in the same folder.
  const fs::path nouveau = executable->parent_path() / (nom + ".new");
  const fs::path ancien = executable->parent_path() / (nom + ".old");

  // A counter and a cancel flag of its own: nobody stops or watches it.
  std::atomic<std::uint64_t> compteur{0};
  const std::atomic<bool> annulation{false};
  if (auto telecharge = telecharger_fichier(client_maj(), annonce->sha256, nouveau, compteur, annulation,
                                            annonce->taille, parametres);
      !telecharge)
    return telecharge;
  // The manifest carries no file modes: the new launcher runs like this one.
  std::error_code erreur;
  fs::permissions(nouveau, fs::status(*executable, erreur).permissions(), erreur);

  // Only the first rename's outcome is tested: each call given `erreur` clears it on success, so a
  // failed permissions change or remove before it is forgotten.
  fs::remove(ancien, erreur);
  fs::rename(*executable, ancien, erreur);
  if (erreur) return Echec("mise à jour du launcher : " + texte_erreur_systeme(erreur));
  fs::rename(nouveau, *executable, erreur);
  // If the new file cannot take the executable's name, the previous file is renamed back so a
  // launcher stays under that name.
  if (erreur) {
    std::error_code ignore;
    fs::rename(ancien, *executable, ignore);
    return Echec("mise à jour du launcher : " + texte_erreur_systeme(erreur));
  }
  journaliser(std::string("lanceur mis a jour : ") + version_lanceur + " -> " + annonce->version);

  // Exit is requested only once the new launcher has started; a failed start leaves this one
  // running and reports the error.
  if (auto lance = plateforme::lancer_detache(*executable); !lance) return lance;
  appel.application.quitter(0);
  return {};
}

}  // namespace

void maj_lanceur(Appel& appel, const ParametresMaj& parametres, const Resultat<fs::path>& executable) {
  if (auto fait = mettre_a_jour(appel, parametres, executable); !fait)
    return appel.repondeur->echouer(json::chaine_json(fait.error()));
  appel.repondeur->reussir("null");
}

void commande_maj_lanceur(Appel& appel) { maj_lanceur(appel, {}, plateforme::chemin_executable()); }

void supprimer_ancien_lanceur(const fs::path& ancien, std::chrono::milliseconds pause) {
  // Up to 40 attempts with `pause` between them, about 10 s for a 250 ms pause. It stops as soon
  // as removal succeeds or nothing, not even a dangling link, is left under the name.
  for (int essai = 0; essai < 40; ++essai) {
    std::error_code erreur;
    if (fs::remove(ancien, erreur) && !erreur) return;
    if (!fs::exists(fs::symlink_status(ancien, erreur))) return;
    std::this_thread::sleep_for(pause);
  }
}

}  // namespace vornal
