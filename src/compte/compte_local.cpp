#include "compte/compte_local.hpp"

#include <filesystem>
#include <fstream>

#include "base/fichiers_texte.hpp"
#include "json/ecriture.hpp"
#include "lanceur/reglages.hpp"

namespace vornal {

namespace fs = std::filesystem;

namespace {

fs::path chemin_compte() { return dossier_donnees() / "compte.json"; }

}  // namespace

std::string texte_compte(const Compte& compte) {
  return json::texte_indente(json::vers_json(compte));
}

void ecrire_compte_local(const std::optional<Compte>& compte) {
  std::error_code ignore;
  if (!compte) {
    fs::remove(chemin_compte(), ignore);
    return;
  }
  fs::create_directories(dossier_donnees(), ignore);
  std::ofstream sortie(chemin_compte(), std::ios::binary | std::ios::trunc);
  const std::string texte = texte_compte(*compte);
  sortie.write(texte.data(), static_cast<std::streamsize>(texte.size()));
}

std::optional<Compte> lire_compte_local() {
  const auto contenu = lire_tout(chemin_compte());
  if (!contenu) return std::nullopt;
  auto compte = json::lire_document<Compte>(*contenu);
  if (!compte) return std::nullopt;
  return std::move(*compte);
}

}  // namespace vornal
