#include "main/demarrage_fenetre.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <system_error>
#include <thread>

#include "base/version.hpp"
#include "commandes/commandes.hpp"
#include "commandes/partage.hpp"
#include "coquille/coquille.hpp"
#include "lanceur/journal.hpp"
#include "lanceur/reglages.hpp"
#include "main/chargement_fenetre.hpp"
#include "plateforme/chemins.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fil.hpp"
#include "plateforme/instance.hpp"

// The web-process extension, carried inside the program (see CMakeLists.txt).
extern "C" const unsigned char vornal_extension_media_debut[];
extern "C" const unsigned char vornal_extension_media_fin[];

namespace vornal {

namespace {

constexpr std::size_t pile_contexte = 8 * 1024 * 1024;

[[noreturn]] void finir(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  // Threads and tasks still running end with the process; nothing else runs.
  std::_Exit(code);
}

// "N.old" beside the running executable, when something is there.
void nettoyer_ancien_lanceur(const NettoyageAncienLanceur& nettoyage) {
  const auto executable = plateforme::chemin_executable();
  if (!executable) return;
  const auto ancien =
      executable->parent_path() / (plateforme::texte_chemin(executable->filename()) + ".old");
  std::error_code erreur;
  const auto etat = std::filesystem::symlink_status(ancien, erreur);
  if (erreur || !std::filesystem::exists(etat) || !nettoyage) return;
  try {
    std::thread(nettoyage, ancien).detach();
  } catch (const std::system_error& e) {
    std::cerr << "lanceur Vornal: " << e.what() << '\n';
    finir(101);
  }
}

Resultat<coquille::ContexteApplication> fil_contexte(coquille::FichiersEmbarques fichiers) {
  return coquille::construire_contexte(fichiers);
}

}  // namespace

void demarrer_fenetre(int argc, char** argv, NettoyageAncienLanceur nettoyage) {
  const auto debut = std::chrono::steady_clock::now();
  bool automatisation = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automatisation") automatisation = true;
  }

  // One launcher per data folder: a later start only brings the first one's
  // window to the front. Kept for the whole run (the process ends without
  // unwinding).
  auto* instance = plateforme::Instance::reclamer(dossier_donnees()).release();
  if (!instance->tenue()) finir(0);

  nettoyer_ancien_lanceur(nettoyage);
  journaliser(std::string("lanceur ") + version_lanceur + " demarre");
  // After the start line: a player started from the desktop never sees the
  // standard error stream, so the reason goes to the log too.
  if (auto chargees = charger_bibliotheques_fenetre(chemin_journal()); !chargees) {
    journaliser("bibliotheques de fenetre non chargees : " +
                valeur_journal(chargees.error().texte));
    std::cerr << "lanceur Vornal: " << chargees.error().texte << '\n';
    finir(101);
  }

  // The state lives as long as the process: commands and tasks hold on to it.
  auto* partage = new Partage;
  coquille::Constructeur constructeur;
  constructeur.debut = debut;
  constructeur.extension_media = {vornal_extension_media_debut, vornal_extension_media_fin};
  constructeur.instance = instance;
  constructeur.avec_dialogues()
      .avec_partage(*partage)
      .commandes(traiter_commande)
      .automatiser(automatisation);

  auto fichiers = coquille::FichiersEmbarques::du_programme();
  std::optional<Resultat<coquille::ContexteApplication>> contexte;
  auto fil = plateforme::executer_sur_fil(pile_contexte,
                                          [&contexte, fichiers = std::move(fichiers)]() mutable {
                                            contexte = fil_contexte(std::move(fichiers));
                                          });
  if (!fil) {
    std::cerr << "unable to create thread with 8MiB stack: " << fil.error().texte << '\n';
    finir(101);
  }
  if (!contexte || !*contexte) {
    std::cerr << "le contexte d'application généré a échoué pendant sa création"
              << (contexte ? " : " + contexte->error().texte : std::string()) << '\n';
    finir(101);
  }

  auto coquille = coquille::construire(std::move(constructeur), std::move(**contexte), argc, argv);
  if (!coquille) {
    std::cerr << "lanceur Vornal: " << coquille.error().texte << '\n';
    finir(101);
  }
  finir(coquille::executer(**coquille));
}

}  // namespace vornal
