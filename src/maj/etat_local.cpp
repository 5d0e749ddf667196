#include "maj/etat_local.hpp"

#include "json/ecriture.hpp"
#include "plateforme/fichiers.hpp"

namespace vornal {

namespace fs = std::filesystem;

EtatLocal lire_etat_local(const fs::path& dossier) {
  auto etat = json::lire_fichier<EtatLocal>(dossier / "lanceur" / "etat.json");
  return etat ? std::move(*etat) : EtatLocal{};
}

Resultat<std::uint64_t> ecrire_etat_local(const fs::path& dossier, const EtatLocal& etat) {
  const fs::path lanceur = dossier / "lanceur";
  std::error_code erreur;
  fs::create_directories(lanceur, erreur);
  if (erreur) return Echec(texte_erreur_systeme(erreur));
  std::uint64_t octets = 0;
  auto ecrit = plateforme::ecrire_par_renommage(lanceur / "etat.json",
                                                [&](const plateforme::Morceau& ecrire) {
                                                  json::Flux flux([&](std::string_view morceau) {
                                                    octets += morceau.size();
                                                    ecrire(morceau);
                                                  });
                                                  json::ecrire_json(flux, etat);
                                                  flux.vider();
                                                });
  if (!ecrit) return Echec(std::move(ecrit.error()));
  return octets;
}

std::uint64_t modif_fichier(const fs::path& chemin) {
  return plateforme::modif_fichier(chemin).value_or(0);
}

}  // namespace vornal
