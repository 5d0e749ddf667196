/*
 * Finds the accounts service address. A usable VORNAL_API variable wins and leaves the settings
 * alone. Otherwise an https proposal is stored in the settings when it differs, and with no usable
 * proposal the remembered address, possibly none, is returned.
 */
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
  std::optional<std::string> adresse;
  (void)modifier_reglages([&](Reglages& reglages) {
    if (!proposition || proposition->size() < 8 || !proposition->starts_with("https://")) {
      adresse = reglages.api_comptes;
      return false;
    }
    adresse = sans_barres_finales(*proposition);
    if (reglages.api_comptes == adresse) return false;
    reglages.api_comptes = adresse;
    return true;
  });
  return adresse;
}

}  // namespace vornal
