#include "commandes/installer.hpp"

#include "base/texte_utf8.hpp"
#include "commandes/arguments.hpp"
#include "commandes/etat_initial.hpp"
#include "json/ecriture.hpp"
#include "lanceur/dossier_jeu.hpp"
#include "lanceur/installation_lanceur.hpp"
#include "lanceur/journal.hpp"
#include "lanceur/reglages.hpp"
#include "maj/installation.hpp"
#include "maj/manifeste_signe.hpp"
#include "plateforme/chemins.hpp"

namespace vornal {

namespace fs = std::filesystem;

namespace {

std::string texte_reglages_perdus(const std::string& raison) {
  const fs::path donnees = dossier_donnees();
  return "Impossible d'enregistrer les réglages du launcher" +
         (donnees.empty() ? std::string() : " dans " + plateforme::texte_chemin(donnees)) + " : " +
         raison + ". L'installation n'a pas commencé.";
}

// From the folder check on: every failure lowers the flag, and all but a
// cancellation are logged.
Resultat<void> installer_dans(Appel& appel, const fs::path& racine, bool reparer,
                              const ParametresMaj& parametres, RaccourcisEcrits& raccourcis) {
  if (auto valide = valider_dossier(racine); !valide) return valide;
  // Against a headless installation into the same folder.
  const auto reserve = reserver_dossier(racine);
  if (!reserve) return Echec(reserve.error());

  const std::string texte = plateforme::texte_chemin(racine);
  bool change = false;
  // A game the settings do not name is not installed for the launcher:
  // nothing is fetched that the next start would not find.
  if (auto enregistre = modifier_reglages([&](Reglages& reglages) {
        change = reglages.dossier != texte;
        reglages.dossier = texte;
        return true;
      });
      !enregistre)
    return Echec(texte_reglages_perdus(enregistre.error().texte));

  std::shared_ptr<const Manifeste> manifeste = *appel.partage.manifeste.verrouiller();
  if (!manifeste) {
    auto obtenu = obtenir_manifeste(client_maj(), parametres.pause_signature);
    if (!obtenu) return Echec(obtenu.error());
    manifeste = std::make_shared<const Manifeste>(std::move(*obtenu));
  }

  Application& application = appel.application;
  const RappelProgression rappel = [&application](Progression p) {
    application.emettre("progression", json::texte_compact(progression_json(p)));
  };
  auto installe = installer_fichiers(racine, *manifeste, *appel.partage.annulation, reparer, rappel,
                                     parametres);
  if (!installe) return Echec(installe.error());

  // A copy missing, or cut short by a kill, is made again.
  if (change || !copie_a_jour(racine)) {
    if (auto copie = installer_lanceur(racine, &raccourcis); !copie)
      journaliser("installation du lanceur : " + valeur_journal(copie.error().texte));
  }
  return {};
}

}  // namespace

ReponsePage installer(Appel& appel, const ParametresMaj& parametres) {
  const auto dossier = argument_texte(appel, "dossier");
  if (!dossier) return Echec(dossier.error());
  const auto reparer = argument_booleen(appel, "reparer");
  if (!reparer) return Echec(reparer.error());

  Partage& partage = appel.partage;
  if (partage.en_jeu->load()) return Echec("Fermez le jeu avant de mettre à jour.");
  if (partage.installation_en_cours.exchange(true))
    return Echec("Une installation est déjà en cours.");
  if (partage.en_jeu->load()) {
    partage.installation_en_cours = false;
    return Echec("Fermez le jeu avant de mettre à jour.");
  }
  partage.annulation->store(false);

  const fs::path racine(std::string(sans_blancs(*dossier)));
  RaccourcisEcrits raccourcis;
  const auto resultat = installer_dans(appel, racine, *reparer, parametres, raccourcis);
  partage.installation_en_cours = false;
  std::optional<std::string> erreur;
  if (!resultat && resultat.error().genre == Erreur::Genre::annule) {
    erreur = "Téléchargement interrompu : il reprendra où il s'est arrêté.";
  } else if (!resultat) {
    journaliser("installation : " + valeur_journal(resultat.error().texte));
    erreur = resultat.error().texte;
  }
  // A page loaded again meanwhile (its web process ended) never gets this
  // answer: the event tells it that the installation it shows has ended.
  json::Ordonne fin = json::Ordonne::object();
  fin["erreur"] = json::vers_json(erreur);
  appel.application.emettre("installation", json::texte_compact(fin));
  if (erreur) return Echec(std::move(*erreur));
  // The snapshot, and where this run put shortcuts, for the page to say.
  const std::string etat = etat_initial_vers_json(construire_etat_initial(partage));
  auto reponse = json::Ordonne::parse(etat, nullptr, false);
  if (!reponse.is_object()) return etat;
  reponse["raccourcis"] = json::Ordonne::array();
  if (raccourcis.bureau) reponse["raccourcis"].push_back("bureau");
  if (raccourcis.menu) reponse["raccourcis"].push_back("menu");
  return json::texte_compact(reponse);
}

ReponsePage commande_installer(Appel& appel) { return installer(appel, {}); }

}  // namespace vornal
