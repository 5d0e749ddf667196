#include "jeu/serveur_local.hpp"

#include "plateforme/connexion.hpp"

namespace vornal {

bool serveur_local_repond(std::chrono::milliseconds delai) {
  return plateforme::connexion_locale_etablie(port_serveur_local, delai);
}

bool serveur_local_present() { return serveur_local_repond(std::chrono::milliseconds(300)); }

}  // namespace vornal
