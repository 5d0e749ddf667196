#include <pthread.h>

#include <memory>
#include <system_error>

#include "plateforme/fil.hpp"

namespace vornal::plateforme {

namespace {
void* lancer(void* donnee) {
  (*static_cast<std::function<void()>*>(donnee))();
  return nullptr;
}
}  // namespace

Resultat<void> executer_sur_fil(std::size_t pile, std::function<void()> corps) {
  pthread_attr_t attributs;
  if (int e = pthread_attr_init(&attributs)) {
    return Echec(texte_erreur_systeme(std::error_code(e, std::system_category())));
  }
  std::unique_ptr<pthread_attr_t, decltype(&pthread_attr_destroy)> garde(&attributs,
                                                                         pthread_attr_destroy);
  if (int e = pthread_attr_setstacksize(&attributs, pile)) {
    return Echec(texte_erreur_systeme(std::error_code(e, std::system_category())));
  }
  pthread_t fil;
  if (int e = pthread_create(&fil, &attributs, lancer, &corps)) {
    return Echec(texte_erreur_systeme(std::error_code(e, std::system_category())));
  }
  pthread_join(fil, nullptr);
  return {};
}

}  // namespace vornal::plateforme
