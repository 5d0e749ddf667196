#include "maj/remplacement_lanceur.hpp"

#include <thread>

#include "base/version.hpp"
#include "lanceur/journal.hpp"
#include "maj/client_maj.hpp"
#include "maj/telechargement.hpp"
#include "plateforme/chemins.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fichiers.hpp"

namespace vornal {

namespace fs = std::filesystem;

Resultat<void> remplacer_lanceur(const Lanceur& annonce, const fs::path& executable,
                                 const ParametresMaj& parametres) {
  const std::string nom = plateforme::texte_chemin(executable.filename());
  const fs::path nouveau = executable.parent_path() / (nom + ".new");

  // A counter and a cancel flag of its own: nobody stops or watches it.
  std::atomic<std::uint64_t> compteur{0};
  const std::atomic<bool> annulation{false};
  if (auto telecharge = telecharger_fichier(client_maj(), annonce.sha256, nouveau, compteur,
                                            annulation, annonce.taille, parametres);
      !telecharge)
    return telecharge;
  if (auto echange = echanger_lanceur(executable, nouveau); !echange) return echange;
  journaliser(std::string("lanceur mis a jour : ") + version_lanceur + " -> " +
              valeur_journal(annonce.version));
  return {};
}

Resultat<void> echanger_lanceur(const fs::path& executable, const fs::path& nouveau,
                                const std::function<void(EtapeEchange)>& apres) {
  const auto etape = [&apres](EtapeEchange e) {
    if (apres) apres(e);
  };
  const auto echec = [](const std::string& texte) {
    return Echec("mise à jour du launcher : " + texte);
  };
  const fs::path ancien =
      executable.parent_path() / (plateforme::texte_chemin(executable.filename()) + ".old");

  // The manifest carries no file modes: the new launcher runs like this one.
  // Without them it could not start, so a failure stops here, the running
  // executable untouched and the new file kept for the next call.
  if (auto pret = plateforme::preparer_executable(nouveau, executable); !pret)
    return echec(pret.error().texte);
  etape(EtapeEchange::nouveau_pret);

  std::error_code erreur;
  fs::remove(ancien, erreur);
  etape(EtapeEchange::ancien_retire);
  // The name N never goes missing: the old program gets a second name first,
  // then the new one takes N in one rename.
  if (auto garde = plateforme::garder_sous(executable, ancien); !garde)
    return echec(garde.error().texte);
  etape(EtapeEchange::ancien_garde);
  fs::rename(nouveau, executable, erreur);
  if (erreur) {
    std::error_code ignore;
    fs::remove(ancien, ignore);  // N still is the running program
    return echec(texte_erreur_systeme(erreur));
  }
  etape(EtapeEchange::nouveau_en_place);
  plateforme::synchroniser_dossier(executable.parent_path());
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
