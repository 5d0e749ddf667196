/*
 * Answers the page's quick commands: the start snapshot, cancellation, opening folders and links,
 * and the release notes marker. The folder commands pass through `ouvrir_dossier`, which refuses a
 * path that does not exist before handing it to the system. Failures become a text error, and
 * successes answer `rien_json`.
 */
#include "commandes/immediates.hpp"

#include "commandes/arguments.hpp"
#include "commandes/etat_initial.hpp"
#include "lanceur/reglages.hpp"
#include "plateforme/chemins.hpp"
#include "plateforme/ouverture.hpp"

namespace vornal {

namespace fs = std::filesystem;

namespace {

ReponsePage rien_ou_erreur(const Resultat<void>& resultat) {
  if (!resultat) return Echec(resultat.error());
  return rien_json;
}

}  // namespace

ReponsePage commande_etat_initial(Appel& appel) {
  return etat_initial_vers_json(construire_etat_initial(appel.partage));
}

ReponsePage commande_annuler(Appel& appel) {
  // Only raises the shared flag; the installation engine receives the same flag through
  // `installer_fichiers` and stops when it sees it.
  appel.partage.annulation->exchange(true);
  return rien_json;
}

Resultat<void> ouvrir_dossier(const fs::path& chemin) {
  std::error_code erreur;
  const fs::file_status etat = fs::status(chemin, erreur);
  // A status error counts as absent, so an unreadable path gets the same "n'existe pas encore"
  // message.
  if (erreur || !fs::exists(etat))
    return Echec("Le dossier " + plateforme::texte_chemin(chemin) + " n'existe pas encore.");
  return plateforme::ouvrir_dossier_systeme(chemin);
}

ReponsePage commande_ouvrir(Appel& appel) {
  const auto quoi = argument_texte(appel, "quoi");
  if (!quoi) return Echec(quoi.error());
  const Reglages reglages = lire_reglages();
  // Checked before `quoi` is looked at, so even "lanceur", which does not use the game folder, is
  // refused until a folder is set.
  if (!reglages.dossier) return Echec("Le jeu n'est pas encore installé.");
  fs::path dossier;
  if (*quoi == "lanceur") {
    dossier = dossier_donnees();
  } else if (*quoi == "journaux") {
    dossier = fs::path(*reglages.dossier) / "serveur" / "logs";
  } else {
    dossier = *reglages.dossier;
  }
  return rien_ou_erreur(ouvrir_dossier(dossier));
}

ReponsePage commande_ouvrir_lien(Appel& appel) {
  const auto url = argument_texte(appel, "url");
  if (!url) return Echec(url.error());
  if (!url->starts_with("https://") || url->find('"') != std::string::npos)
    return Echec("Lien refusé.");
  return rien_ou_erreur(plateforme::ouvrir_adresse_systeme(*url));
}

ReponsePage commande_notes_vues(Appel& appel) {
  const auto build = argument_u32(appel, "build");
  if (!build) return Echec(build.error());
  (void)modifier_reglages([&](Reglages& reglages) {
    // Only raises the marker: with notes_vues 12, build 12 or 10 leaves the settings unwritten.
    // The outcome of `modifier_reglages` is ignored, so the page always gets `rien_json`.
    if (*build <= reglages.notes_vues) return false;
    reglages.notes_vues = *build;
    return true;
  });
  return rien_json;
}

}  // namespace vornal
