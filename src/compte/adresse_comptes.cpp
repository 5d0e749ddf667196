#include "compte/adresse_comptes.hpp"

#include "base/texte_utf8.hpp"
#include "lanceur/reglages.hpp"
#include "plateforme/dossiers.hpp"

namespace vornal {

namespace {

std::string sans_barres_finales(std::string texte) {
  while (!texte.empty() && texte.back() == '/') texte.pop_back();
  return texte;
}

}  // namespace

std::optional<std::string> resoudre_api_comptes(const std::optional<std::string>& proposition) {
  if (auto env = plateforme::variable_env("VORNAL_API");
      env && env->size() >= 4 && env->starts_with("http") && utf8_valide(*env))
    return sans_barres_finales(*env);

  // Read and possibly rewritten as one change of the settings.
  std::lock_guard verrou(verrou_reglages());
  Reglages reglages = lire_reglages();
  if (proposition && proposition->size() >= 8 && proposition->starts_with("https://")) {
    std::string adresse = sans_barres_finales(*proposition);
    if (reglages.api_comptes != adresse) {
      reglages.api_comptes = adresse;
      (void)enregistrer_reglages(reglages);
    }
    return adresse;
  }
  return reglages.api_comptes;
}

}  // namespace vornal
