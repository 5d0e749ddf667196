#include "main/fenetre_principale.hpp"

namespace vornal {

std::shared_ptr<Fenetre> fenetre_principale(Application& application) {
  return application.fenetre(libelle_fenetre_principale);
}

}  // namespace vornal
