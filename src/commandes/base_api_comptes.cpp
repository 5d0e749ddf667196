/*
 * Takes the kept manifest's proposed accounts address, if any, and lets resoudre_api_comptes
 * decide the address used.
 */
#include "commandes/base_api_comptes.hpp"

#include "compte/adresse_comptes.hpp"

namespace vornal {

std::optional<std::string> base_api_comptes(Partage& partage) {
  auto manifeste = partage.manifeste.verrouiller();
  std::optional<std::string> proposition;
  if (*manifeste && (*manifeste)->comptes) proposition = (*manifeste)->comptes->api;
  return resoudre_api_comptes(proposition);
}

}  // namespace vornal
