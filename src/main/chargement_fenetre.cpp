#include "main/chargement_fenetre.hpp"

#ifdef VORNAL_FENETRE_DIFFEREE
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "main/talons_fenetre.hpp"

// Where every entry points until the libraries are loaded: a call before that
// is a fault of the program, not something to carry on from.
extern "C" [[noreturn]] void vornal_fenetre_absente() {
  std::fputs("lanceur Vornal: fonction de fenêtre appelée avant le chargement de GTK\n", stderr);
  std::abort();
}
#endif

namespace vornal {

Resultat<void> charger_bibliotheques_fenetre() {
#ifdef VORNAL_FENETRE_DIFFEREE
  // Bound as the loader binds a program's own libraries at its start (most
  // of these ask to be bound at once anyway). They stay loaded until the
  // process ends: their handles are never closed.
  std::vector<void*> poignees;
  for (const char* nom : talons::bibliotheques()) {
    void* poignee = dlopen(nom, RTLD_LAZY | RTLD_GLOBAL);
    if (!poignee) return Echec(std::string("Impossible de charger ") + nom + " : " + dlerror());
    poignees.push_back(poignee);
  }
  std::size_t i = 0;
  for (const auto& fonction : talons::fonctions()) {
    void* adresse = dlsym(poignees[fonction.bibliotheque], fonction.nom);
    if (!adresse) {
      return Echec(std::string("Fonction absente de ") +
                   talons::bibliotheques()[fonction.bibliotheque] + " : " + fonction.nom);
    }
    vornal_fenetre_adresses[i++] = adresse;
  }
#endif
  return {};
}

}  // namespace vornal
