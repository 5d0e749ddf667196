#include "maj/etat_local.hpp"

#include "json/ecriture.hpp"
#include "base/fichiers_texte.hpp"
#include "plateforme/fichiers.hpp"

namespace vornal {

namespace fs = std::filesystem;

EtatLocal lire_etat_local(const fs::path& dossier) {
  const auto contenu = lire_tout(dossier / "lanceur" / "etat.json");
  if (!contenu) return {};
  auto etat = json::lire_document<EtatLocal>(*contenu);
  return etat ? std::move(*etat) : EtatLocal{};
}

Resultat<void> ecrire_etat_local(const fs::path& dossier, const EtatLocal& etat) {
  const fs::path lanceur = dossier / "lanceur";
  std::error_code erreur;
  fs::create_directories(lanceur, erreur);
  if (erreur) return Echec(texte_erreur_systeme(erreur));
  return ecrire_par_renommage(lanceur / "etat.json", json::texte_compact(json::vers_json(etat)));
}

std::uint64_t modif_fichier(const fs::path& chemin) { return plateforme::modif_fichier(chemin).value_or(0); }

}  // namespace vornal
