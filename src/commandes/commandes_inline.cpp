/*
 * Holds the immediate commands, answered on the dispatcher's thread: the initial state, cancelling
 * the running work, opening folders and https links with the system, and recording which release
 * notes were seen. Each answers once: the state command with its JSON, the others with null on
 * success or a French text as a JSON string on failure.
 */
#include "commandes/commandes_inline.hpp"

#include "commandes/arguments.hpp"
#include "commandes/etat_initial.hpp"
#include "json/ecriture.hpp"
#include "lanceur/reglages.hpp"
#include "plateforme/chemins.hpp"
#include "plateforme/ouverture.hpp"

namespace vornal {

namespace fs = std::filesystem;

namespace {

void repondre(Appel& appel, const Resultat<void>& resultat) {
  if (resultat) {
    appel.repondeur->reussir("null");
  } else {
    appel.repondeur->echouer(json::chaine_json(resultat.error().texte));
  }
}

}  // namespace

void commande_etat_initial(Appel& appel) {
  appel.repondeur->reussir(etat_initial_vers_json(construire_etat_initial(appel.partage)));
}

void commande_annuler(Appel& appel) {
  // Only sets the shared flag for the work that watches it; a second call changes nothing.
  appel.partage.annulation->exchange(true);
  appel.repondeur->reussir("null");
}

Resultat<void> ouvrir_dossier(const fs::path& chemin) {
  std::error_code erreur;
  const fs::file_status etat = fs::status(chemin, erreur);
  // A status error counts like absence, so an unreachable folder gets the same not-yet-existing
  // text.
  if (erreur || !fs::exists(etat))
    return Echec("Le dossier " + plateforme::texte_chemin(chemin) + " n'existe pas encore.");
  return plateforme::ouvrir_dossier_systeme(chemin);
}

void commande_ouvrir(Appel& appel) {
  const auto quoi = argument_texte(appel, "quoi");
  if (!quoi) return repondre(appel, Echec(quoi.error()));
  const Reglages reglages = lire_reglages();
  // Every choice, the launcher's own folder included, needs an installed game folder first.
  if (!reglages.dossier) return repondre(appel, Echec("Le jeu n'est pas encore installé."));
  fs::path dossier;
  // journaux maps to <dossier>/serveur/logs; any value but lanceur and journaux opens the game
  // folder itself.
  if (*quoi == "lanceur") {
    dossier = dossier_donnees();
  } else if (*quoi == "journaux") {
    dossier = fs::path(*reglages.dossier) / "serveur" / "logs";
  } else {
    dossier = *reglages.dossier;
  }
  repondre(appel, ouvrir_dossier(dossier));
}

void commande_ouvrir_lien(Appel& appel) {
  const auto url = argument_texte(appel, "url");
  if (!url) return repondre(appel, Echec(url.error()));
  // Only https addresses pass, and one holding a double quote is refused before the system is
  // asked.
  if (!url->starts_with("https://") || url->find('"') != std::string::npos)
    return repondre(appel, Echec("Lien refusé."));
  repondre(appel, plateforme::ouvrir_adresse_systeme(*url));
}

void commande_notes_vues(Appel& appel) {
  const auto build = argument_u32(appel, "build");
  if (!build) return repondre(appel, Echec(build.error()));
  {
    // Reading, raising and saving happen under the settings lock, so two calls cannot lose each
    // other's value.
    std::lock_guard verrou(verrou_reglages());
    Reglages reglages = lire_reglages();
    // The stored build only grows: with 12 stored, build 10 writes nothing and build 14 stores 14.
    // A failed save is ignored and the call still answers null.
    if (*build > reglages.notes_vues) {
      reglages.notes_vues = *build;
      (void)enregistrer_reglages(reglages);
    }
  }
  appel.repondeur->reussir("null");
}

}  // namespace vornal
