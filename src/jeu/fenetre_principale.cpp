/*
 * Asks the host for the window under the main window's label.
 */
#include "jeu/fenetre_principale.hpp"

namespace vornal {

std::shared_ptr<Fenetre> fenetre_principale(Hote& hote) {
  return hote.fenetre(libelle_fenetre_principale);
}

}  // namespace vornal
