#include "maj/remplacement_lanceur.hpp"

#include <thread>

#include "base/version.hpp"
#include "lanceur/journal.hpp"
#include "maj/client_maj.hpp"
#include "maj/telechargement.hpp"
#include "plateforme/chemins.hpp"
#include "plateforme/dossiers.hpp"

namespace vornal {

namespace fs = std::filesystem;

Resultat<void> remplacer_lanceur(const Lanceur& annonce, const fs::path& executable,
                                 const ParametresMaj& parametres) {
  const std::string nom = plateforme::texte_chemin(executable.filename());
  const fs::path nouveau = executable.parent_path() / (nom + ".new");
  const fs::path ancien = executable.parent_path() / (nom + ".old");

  // A counter and a cancel flag of its own: nobody stops or watches it.
  std::atomic<std::uint64_t> compteur{0};
  const std::atomic<bool> annulation{false};
  if (auto telecharge =
          telecharger_fichier(client_maj(), annonce.sha256, nouveau, compteur, annulation, annonce.taille, parametres);
      !telecharge)
    return telecharge;
  // The manifest carries no file modes: the new launcher runs like this one.
  // Without them it could not start, so a failure stops here, the running
  // executable untouched and the new file kept for the next call.
  std::error_code erreur;
  const fs::perms droits = fs::status(executable, erreur).permissions();
  if (!erreur) fs::permissions(nouveau, droits, erreur);
  if (erreur) return Echec("mise à jour du launcher : " + texte_erreur_systeme(erreur));

  fs::remove(ancien, erreur);
  fs::rename(executable, ancien, erreur);
  if (erreur) return Echec("mise à jour du launcher : " + texte_erreur_systeme(erreur));
  fs::rename(nouveau, executable, erreur);
  if (erreur) {
    std::error_code ignore;
    fs::rename(ancien, executable, ignore);
    return Echec("mise à jour du launcher : " + texte_erreur_systeme(erreur));
  }
  journaliser(std::string("lanceur mis a jour : ") + version_lanceur + " -> " + valeur_journal(annonce.version));
  return {};
}

void supprimer_ancien_lanceur(const fs::path& ancien, std::chrono::milliseconds pause) {
  supprimer_ancien_lanceur(ancien, [pause] { std::this_thread::sleep_for(pause); });
}

void supprimer_ancien_lanceur(const fs::path& ancien, const std::function<void()>& entre_essais) {
  for (int essai = 0; essai < 40; ++essai) {
    std::error_code erreur;
    if (fs::remove(ancien, erreur) && !erreur) return;
    if (!fs::exists(fs::symlink_status(ancien, erreur))) return;
    entre_essais();
  }
}

}  // namespace vornal
