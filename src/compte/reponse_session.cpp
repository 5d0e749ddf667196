/*
 * Turns a session reply of the accounts service into the live session. Depending on whether the
 * player asked to be remembered, it stores or clears the renewal token and the local account file.
 */
#include "compte/reponse_session.hpp"

#include "compte/compte_local.hpp"
#include "compte/jeton.hpp"
#include "json/ecriture.hpp"
#include "lanceur/journal.hpp"

namespace vornal {

// Any missing or mistyped part gives the "serveur" error; compte must be a valid Compte, and acces
// and renouvellement must be strings.
ResultatCompte<SessionCompte> lire_reponse_session(const nlohmann::json& reponse) {
  if (!reponse.is_object()) return EchecCompte(erreur_serveur());
  const auto compte = reponse.find("compte");
  if (compte == reponse.end()) return EchecCompte(erreur_serveur());
  // The reply was read whole already (a repeated key kept its last value);
  // the account goes through the strict record reader from there.
  auto lu = json::lire_document<Compte>(json::texte_compact(*compte));
  if (!lu) return EchecCompte(erreur_serveur());
  const auto acces = reponse.find("acces");
  if (acces == reponse.end() || !acces->is_string()) return EchecCompte(erreur_serveur());
  const auto renouvellement = reponse.find("renouvellement");
  if (renouvellement == reponse.end() || !renouvellement->is_string())
    return EchecCompte(erreur_serveur());
  return SessionCompte{std::move(*lu), acces->get<std::string>(),
                       renouvellement->get<std::string>()};
}

// A reply that does not parse leaves the state and the stored files untouched. The session is set
// whatever the credential store answers.
ResultatCompte<void> appliquer_session(EtatSession& etat, const nlohmann::json& reponse,
                                       bool garder) {
  auto session = lire_reponse_session(reponse);
  if (!session) return EchecCompte(std::move(session.error()));
  if (garder) {
    enregistrer_jeton(session->renouvellement);
    ecrire_compte_local(session->compte);
  } else {
    effacer_jeton();
    ecrire_compte_local(std::nullopt);
  }
  journaliser("compte : connecte (" + valeur_journal(session->compte.pseudo) + ")");
  // Setting a live session ends any offline account and any earlier message.
  etat.session = std::move(*session);
  etat.compte_hors_ligne.reset();
  etat.message.reset();
  return {};
}

}  // namespace vornal
