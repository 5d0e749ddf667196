/*
 * Runs a callable on a POSIX thread with a chosen stack size and joins that thread before
 * returning, so the callable, passed by address, outlives the thread.
 */
#include <pthread.h>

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
  // Destroys the attribute object on every return below, the failing ones included.
  struct Garde {
    pthread_attr_t* a;
    ~Garde() { pthread_attr_destroy(a); }
  } garde{&attributs};
  if (int e = pthread_attr_setstacksize(&attributs, pile)) {
    return Echec(texte_erreur_systeme(std::error_code(e, std::system_category())));
  }
  pthread_t fil;
  if (int e = pthread_create(&fil, &attributs, lancer, &corps)) {
    return Echec(texte_erreur_systeme(std::error_code(e, std::system_category())));
  }
  // The join keeps corps, whose address the thread uses, alive until the thread has finished.
  pthread_join(fil, nullptr);
  return {};
}

}  // namespace vornal::plateforme
