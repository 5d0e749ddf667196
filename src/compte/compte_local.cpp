#include "compte/compte_local.hpp"

#include <filesystem>

#include "base/fichiers_texte.hpp"
#include "json/ecriture.hpp"
#include "lanceur/dossier_donnees.hpp"
#include "plateforme/fichiers.hpp"

namespace vornal {

namespace fs = std::filesystem;

namespace {
constexpr const char* nom_fichier = "compte.json";
}

std::string texte_compte(const Compte& compte) {
  return json::texte_indente(json::vers_json(compte));
}

void ecrire_compte_local(const std::optional<Compte>& compte) {
  if (!compte) {
    std::error_code ignore;
    if (const auto dossier = dossier_donnees_fiable()) fs::remove(*dossier / nom_fichier, ignore);
    return;
  }
  const auto dossier = preparer_dossier_donnees();
  if (!dossier) return;
  // Renamed into place: a full disk keeps the previous account, and with it
  // offline play. The e-mail is for this user's eyes only.
  (void)plateforme::ecrire_par_renommage(*dossier / nom_fichier, texte_compte(*compte),
                                         plateforme::Acces::prive);
}

std::optional<Compte> lire_compte_local() {
  const auto dossier = dossier_donnees_fiable();
  if (!dossier) return std::nullopt;
  const auto contenu = lire_tout(*dossier / nom_fichier);
  if (!contenu) return std::nullopt;
  auto compte = json::lire_document<Compte>(*contenu);
  if (!compte) return std::nullopt;
  return std::move(*compte);
}

}  // namespace vornal
