/*
 * Builds the launcher's own account errors, each with its fixed message, and turns any error into
 * the JSON object the page reads. Only the network error keeps a cause, and the cause never enters
 * the JSON.
 */
#include "compte/erreur_commande.hpp"

namespace vornal {

ErreurCommande erreur_reseau(std::string cause) {
  return {"reseau", message_reseau, std::nullopt, std::nullopt, std::move(cause)};
}
ErreurCommande erreur_serveur() { return {"serveur", message_serveur, std::nullopt, std::nullopt}; }
ErreurCommande erreur_inactif() { return {"inactif", message_inactif, std::nullopt, std::nullopt}; }

nlohmann::json erreur_vers_json(const ErreurCommande& erreur) {
  // nlohmann::json keeps its keys sorted byte-wise.
  nlohmann::json objet = nlohmann::json::object();
  objet["code"] = erreur.code;
  objet["message"] = erreur.message;
  if (erreur.champ) objet["champ"] = *erreur.champ;
  if (erreur.email) objet["email"] = *erreur.email;
  return objet;
}

}  // namespace vornal
