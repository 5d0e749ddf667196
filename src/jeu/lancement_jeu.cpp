#include "jeu/lancement_jeu.hpp"

#include <string>
#include <system_error>
#include <thread>

#include "jeu/evenement_jeu.hpp"
#include "jeu/fenetre_principale.hpp"
#include "jeu/serveur_local.hpp"
#include "jeu/surveillance_jeu.hpp"
#include "lanceur/journal.hpp"
#include "plateforme/chemins.hpp"
#include "plateforme/processus.hpp"

namespace vornal {

namespace fs = std::filesystem;
using plateforme::DemandeProcessus;
using plateforme::Processus;

namespace {

std::string texte_serveur_muet() {
  const std::string s(1, plateforme::separateur);
  return "Le serveur local ne démarre pas (voir serveur" + s + "logs" + s +
         "dernier.log dans le dossier du jeu).";
}

DemandeProcessus demande_serveur(const ParametresLancement& p) {
  // Bound to the launcher: a launcher that dies leaves no server behind it.
  DemandeProcessus demande{p.python, {"-u", "main.py"}, p.dossier / "serveur", {}, {}, true, true};
  // Only the launcher says who plays: variables of that name inherited from
  // elsewhere never reach the server.
  demande.variables_retirees = {"VX_COMPTE_ID", "VX_PSEUDO"};
  if (p.compte) {
    demande.variables.emplace_back("VX_COMPTE_ID", std::to_string(p.compte->id));
    demande.variables.emplace_back("VX_PSEUDO", p.compte->pseudo);
  }
  return demande;
}

// The pause comes first; the server's end is looked at only after a failed
// connection attempt.
bool attendre_serveur(Processus& serveur, const CadenceLancement& cadence) {
  for (int cycle = 0; cycle < cadence.cycles_max; ++cycle) {
    std::this_thread::sleep_for(cadence.pause);
    if (serveur_local_repond(cadence.delai_connexion)) return true;
    if (serveur.termine() == true) return false;
  }
  return false;
}

bool existe(const fs::path& chemin) {
  std::error_code erreur;
  return fs::exists(chemin, erreur);
}

// The record of the running server, until the watcher takes it over: every
// failure path stops the server and drops the record.
class FicheTenue {
 public:
  FicheTenue(const fs::path& dossier, int pid) : dossier_(dossier) {
    noter_serveur_local(dossier_, pid);
  }
  ~FicheTenue() {
    if (tenue_) oublier_serveur_local(dossier_);
  }
  FicheTenue(const FicheTenue&) = delete;
  FicheTenue& operator=(const FicheTenue&) = delete;
  void confier() { tenue_ = false; }

 private:
  fs::path dossier_;
  bool tenue_ = true;
};

}  // namespace

Resultat<void> lancer_partie(ParametresLancement p, const CadenceLancement& cadence) {
  plateforme::rendre_executable(p.python);
  auto serveur = Processus::demarrer(demande_serveur(p));
  if (!serveur) return Echec("Impossible de démarrer le serveur local : " + serveur.error().texte);
  // Dropped on every failure path, where the server is stopped too.
  FicheTenue fiche(p.dossier, serveur->identifiant());
  if (!attendre_serveur(*serveur, cadence)) {
    (void)serveur->terminer();
    return Echec(texte_serveur_muet());
  }

  plateforme::rendre_executable(p.client);
  auto client = Processus::demarrer({p.client, {}, p.dossier / "jeu", {}, {}, false});
  if (!client) {
    (void)serveur->terminer();
    return Echec("Impossible de lancer le jeu : " + client.error().texte);
  }
  journaliser("partie lancee");
  const int pid_client = client->identifiant();

  // A thread that cannot be created fails the launch; the handles then stop
  // both processes as they go.
  try {
    const fs::path icone = p.dossier / "jeu" / "vornal.ico";
    if (existe(icone)) std::thread(appliquer_icone, icone, pid_client, cadence.icone).detach();
  } catch (const std::system_error& e) {
    return Echec("Impossible de lancer le jeu : " + texte_erreur_systeme(e.code()));
  }

  // Before the watcher exists, so that its "arrete" and its restore follow.
  emettre_jeu(p.hote, {"en_cours", std::nullopt});
  const auto fenetre = fenetre_principale(p.hote);
  if (fenetre) fenetre->minimiser();

  try {
    std::thread(surveiller_partie, std::move(*client), std::move(*serveur), p.dossier, p.en_jeu,
                std::ref(p.hote))
        .detach();
    fiche.confier();
  } catch (const std::system_error& e) {
    if (fenetre) fenetre->restaurer();
    return Echec("Impossible de lancer le jeu : " + texte_erreur_systeme(e.code()));
  }
  return {};
}

}  // namespace vornal
