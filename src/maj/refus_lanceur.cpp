/*
 * Reads and writes the refused-launcher record as indented JSON in the data folder.
 */
#include "maj/refus_lanceur.hpp"

#include "base/fichiers_texte.hpp"
#include "json/ecriture.hpp"
#include "lanceur/reglages.hpp"
#include "plateforme/fichiers.hpp"

namespace vornal {

namespace fs = std::filesystem;

namespace {

fs::path chemin_refus() { return dossier_donnees() / "lanceur_refuse.json"; }

}  // namespace

std::optional<RefusLanceur> lire_refus_lanceur() {
  const auto contenu = lire_tout(chemin_refus());
  // A missing file and a record that fails to parse both mean no refusal, so the object is fetched
  // again.
  if (!contenu) return std::nullopt;
  auto refus = json::lire_document<RefusLanceur>(*contenu);
  if (!refus) return std::nullopt;
  return *refus;
}

void enregistrer_refus_lanceur(const RefusLanceur& refus) {
  std::error_code ignore;
  // The data folder may not exist yet, and both its creation error and the write's result are
  // dropped.
  fs::create_directories(dossier_donnees(), ignore);
  (void)plateforme::ecrire_par_renommage(chemin_refus(),
                                         json::texte_indente(json::vers_json(refus)) + "\n");
}

}  // namespace vornal
