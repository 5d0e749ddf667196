#include "maj/remplacement_lanceur.hpp"

#include <thread>

#include "base/fichiers_texte.hpp"
#include "base/texte_utf8.hpp"
#include "base/version.hpp"
#include "lanceur/journal.hpp"
#include "maj/client_maj.hpp"
#include "maj/empreinte.hpp"
#include "maj/preuve_lanceur.hpp"
#include "maj/refus_lanceur.hpp"
#include "maj/telechargement.hpp"
#include "plateforme/chemins.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fichiers.hpp"

namespace vornal {

namespace fs = std::filesystem;

namespace {

std::string texte_echec(const std::string& pourquoi) {
  return "La mise à jour du launcher a échoué : " + pourquoi;
}
Echec echec_maj(const std::string& pourquoi) { return Echec(texte_echec(pourquoi)); }

// Whether the announced object is this very program, byte for byte.
bool est_ce_lanceur(const fs::path& executable, const Lanceur& annonce) {
  std::error_code erreur;
  if (fs::file_size(executable, erreur) != annonce.taille || erreur) return false;
  const auto contenu = lire_tout(executable);
  return contenu && sha256_hex(*contenu) == annonce.sha256;
}

}  // namespace

Resultat<void> remplacer_lanceur(const Lanceur& annonce, const fs::path& executable,
                                 const ParametresMaj& parametres) {
  const fs::path dossier = executable.parent_path();
  const std::string nom = plateforme::texte_chemin(executable.filename());
  const fs::path nouveau = dossier / (nom + ".new");

  // A file refused once is refused again: not fetched at every start.
  if (auto refus = lire_refus_lanceur(); refus && refus->sha256 == annonce.sha256)
    return Echec(refus->raison);
  // A maker who forgot to change the version would have us swap ourselves
  // in, restart and find the same announcement, again and again.
  if (est_ce_lanceur(executable, annonce))
    return echec_maj("le launcher annoncé en version " + std::string(sans_blancs(annonce.version)) +
                     " est celui-ci, en version " + version_lanceur);
  // A folder we may not write in is said once, with its name, rather than
  // after four attempts.
  std::error_code erreur;
  if (!fs::exists(fs::symlink_status(nouveau, erreur))) {
    if (auto place = plateforme::ouvrir_en_ecriture(nouveau, plateforme::Ouverture::ajouter);
        !place)
      return echec_maj("impossible d'écrire dans le dossier " + plateforme::texte_chemin(dossier) +
                       " (" + place.error().texte + ")");
  }

  // A counter and a cancel flag of its own: nobody stops or watches it.
  std::atomic<std::uint64_t> compteur{0};
  const std::atomic<bool> annulation{false};
  if (auto telecharge =
          telecharger_fichier(client_maj(), annonce.sha256, nouveau, compteur, annulation,
                              annonce.taille, parametres, parametres.plancher_lanceur);
      !telecharge)
    return echec_maj(telecharge.error().texte);

  // Signed and whole is not yet runnable: an empty file, a build for another
  // system or the wrong version would leave the player with no launcher.
  if (auto pret = plateforme::preparer_executable(nouveau, executable); !pret)
    return Echec("mise à jour du launcher : " + pret.error().texte);
  if (auto preuve = prouver_lanceur(nouveau, annonce.version, parametres.delai_preuve_lanceur);
      !preuve) {
    fs::remove(nouveau, erreur);
    const std::string texte = texte_echec(preuve.error().texte);
    journaliser("lanceur telecharge refuse : " + valeur_journal(preuve.error().texte));
    // Too slow an answer may be this machine's doing: the file is tried again.
    if (preuve.error().genre != Erreur::Genre::delai)
      enregistrer_refus_lanceur({annonce.sha256, texte});
    return Echec(texte);
  }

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
