#include "main/evenement_jeu.hpp"

namespace vornal {

void emettre_jeu(Application& application, const EvenementJeu& evenement) {
  // nlohmann::json keeps its keys sorted, which is here the declared order.
  nlohmann::json charge = {{"etat", evenement.etat}, {"message", nullptr}};
  if (evenement.message) charge["message"] = *evenement.message;
  application.emettre("jeu", charge);
}

}  // namespace vornal
