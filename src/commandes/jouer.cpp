#include "commandes/jouer.hpp"

#include <exception>
#include <mutex>

#include "commandes/base_api_comptes.hpp"
#include "compte/etat_compte.hpp"
#include "jeu/serveur_local.hpp"
#include "lanceur/reglages.hpp"
#include "plateforme/programmes_jeu.hpp"

namespace vornal {

namespace fs = std::filesystem;

namespace {

constexpr const char* texte_deja_lance = "Le jeu est déjà lancé.";
constexpr const char* texte_installation = "Attendez la fin de la mise à jour.";

// Any kind of entry counts; links are followed.
bool present(const fs::path& chemin) {
  std::error_code erreur;
  return fs::exists(chemin, erreur);
}

}  // namespace

Resultat<void> jouer(Partage& partage, Application& application, const CadenceLancement& cadence) {
  if (partage.en_jeu->load()) return Echec(texte_deja_lance);
  if (partage.installation_en_cours.load()) return Echec(texte_installation);
  const Reglages reglages = lire_reglages();
  if (!reglages.dossier) return Echec("Le jeu n'est pas installé.");
  const fs::path dossier(*reglages.dossier);
  const fs::path python = plateforme::chemin_interpreteur(dossier);
  const fs::path client = plateforme::chemin_client_jeu(dossier);
  if (!present(python) || !present(client))
    return Echec("Installation incomplète : utilisez « Vérifier et réparer » dans les paramètres.");
  // Before any game of this run: only a server a launcher that has ended
  // recorded, never another program listening on the port.
  std::call_once(partage.serveur_orphelin, [&] { arreter_serveur_orphelin(dossier, python); });
  if (serveur_local_present())
    return Echec("Un serveur Vornal tourne déjà sur ce PC (port 47100) : ferme-le puis réessaie.");

  std::optional<Compte> compte;
  {
    auto session = partage.session.verrouiller();
    compte = compte_effectif(*session);
  }
  // Released before the address is resolved: that takes the manifest guard.
  if (!compte && base_api_comptes(partage))
    return Echec("Connecte-toi à ton compte Vornal pour jouer.");

  // The decisive test: of two calls that got this far, one launches.
  if (partage.en_jeu->exchange(true)) return Echec(texte_deja_lance);
  if (partage.installation_en_cours.load()) {
    partage.en_jeu->store(false);
    return Echec(texte_installation);
  }

  Resultat<void> resultat;
  try {
    resultat = lancer_partie(
        {python, client, dossier, std::move(compte), partage.en_jeu, application}, cadence);
  } catch (const std::exception& e) {
    resultat = Echec(std::string(e.what()));
  }
  if (!resultat) partage.en_jeu->store(false);
  return resultat;
}

ReponsePage commande_jouer(Appel& appel) {
  if (auto resultat = jouer(appel.partage, appel.application); !resultat)
    return Echec(resultat.error());
  return rien_json;
}

}  // namespace vornal
