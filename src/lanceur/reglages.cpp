#include "lanceur/reglages.hpp"

#include "base/fichiers_texte.hpp"
#include "json/ecriture.hpp"
#include "lanceur/journal.hpp"
#include "plateforme/chemins.hpp"
#include "plateforme/fichiers.hpp"

namespace vornal {

namespace fs = std::filesystem;

Reglages lire_reglages() {
  // Another user's file would choose where the player's password goes.
  const auto dossier = dossier_donnees_fiable();
  if (!dossier) return {};
  const auto contenu = lire_tout(*dossier / "reglages.json");
  if (!contenu) return {};
  auto reglages = json::lire_document<Reglages>(*contenu);
  return reglages ? *reglages : Reglages{};
}

std::string texte_reglages(const Reglages& r) {
  const auto texte_ou_null = [](const std::optional<std::string>& t) {
    return t ? json::chaine_json(*t) : std::string("null");
  };
  return "{\n  \"dossier\": " + texte_ou_null(r.dossier) +
         ",\n  \"notes_vues\": " + std::to_string(r.notes_vues) +
         ",\n  \"api_comptes\": " + texte_ou_null(r.api_comptes) + "\n}";
}

namespace {

// Kept copies of unreadable files: reglages.json.illisible, then .1 to .4.
// A handful, so that a stream of bad files cannot pile up without end.
constexpr int copies_max = 5;

fs::path copie_illisible(const fs::path& fichier, int n) {
  fs::path copie = fichier;
  copie += ".illisible";
  if (n > 0) copie += "." + std::to_string(n);
  return copie;
}

// A file the reader turned down holds what the player may still need (the
// install folder): the save keeps it aside rather than write over it, beside
// the copies kept before. One identical to a kept copy is saved over, as
// nothing is lost then.
void garder_si_illisible(const fs::path& fichier) {
  std::error_code erreur;
  if (!fs::is_regular_file(fichier, erreur)) return;
  const auto contenu = lire_tout(fichier);
  if (contenu && json::lire_document<Reglages>(*contenu)) return;
  for (int n = 0; n < copies_max; ++n) {
    const fs::path copie = copie_illisible(fichier, n);
    if (fs::exists(fs::symlink_status(copie, erreur))) {
      if (contenu && fs::is_regular_file(fs::symlink_status(copie, erreur)) &&
          lire_tout(copie) == contenu)
        return;
      continue;
    }
    fs::rename(fichier, copie, erreur);
    if (!erreur)
      journaliser("reglages illisibles gardes dans " +
                  valeur_journal(plateforme::texte_chemin(copie)));
    return;
  }
  journaliser("reglages illisibles remplaces : " + std::to_string(copies_max) +
              " copies deja gardees");
}

}  // namespace

Resultat<void> enregistrer_reglages(const Reglages& reglages) {
  const auto dossier = preparer_dossier_donnees();
  if (!dossier) return Echec(dossier.error());
  garder_si_illisible(*dossier / "reglages.json");
  return plateforme::ecrire_par_renommage(*dossier / "reglages.json", texte_reglages(reglages),
                                          plateforme::Acces::prive);
}

std::mutex& verrou_reglages() {
  static std::mutex verrou;
  return verrou;
}

}  // namespace vornal
