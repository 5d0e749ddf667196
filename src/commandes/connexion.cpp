/*
 * Carries the page's account commands, each sending one request to the accounts service. The
 * shared helper `demander` first resolves the service address, then runs the request. On top of
 * it, `rendre` answers the page with the reply as compact JSON. `poster` does the same or answers
 * with `rien_json`, depending on its `Suite`. `ouvrir_session` also writes the reply into the
 * shared session. Every public command reads its arguments first and returns the first rejection
 * without sending anything.
 */
#include "commandes/connexion.hpp"

#include <optional>
#include <string>
#include <vector>

#include "commandes/arguments.hpp"
#include "commandes/base_api_comptes.hpp"
#include "compte/client_comptes.hpp"
#include "compte/etat_compte.hpp"
#include "compte/reponse_session.hpp"
#include "json/ecriture.hpp"

namespace vornal {

namespace {

// Sent as `appareil` with the three requests that create or open an account session: inscription,
// verification and connexion.
constexpr const char* appareil = "Launcher Windows";

// What a command does with a successful reply.
enum class Suite { rendre, ignorer };

// The texts of the arguments in order, or the first one's rejection.
Resultat<std::vector<std::string>> textes(Appel& appel, std::initializer_list<const char*> cles) {
  // Keys are read in the given order, so the values line up with the indexes the callers use, for
  // example {"email", "code"} gives [0] = email and [1] = code.
  std::vector<std::string> valeurs;
  for (const char* cle : cles) {
    auto valeur = argument_texte(appel, cle);
    // Stops at the first rejected key: with {"email", "code"} and no email, the email's error is
    // returned and "code" is never read.
    if (!valeur) return Echec(valeur.error());
    valeurs.push_back(std::move(*valeur));
  }
  return valeurs;
}

// Steps shared by every member: the address (none is "inactif", before
// anything is sent), then the request.
template <class Requete>
std::expected<nlohmann::json, ErreurPage> demander(Appel& appel, Requete requete) {
  // Resolved before the request, so a missing address fails with no network call.
  const auto base = base_api_comptes(appel.partage);
  if (!base) return EchecCompte(erreur_inactif());
  auto reponse = requete(*base);
  if (!reponse) return EchecCompte(std::move(reponse.error()));
  return std::move(*reponse);
}

ReponsePage poster(Appel& appel, const char* chemin, const nlohmann::json& corps, Suite suite) {
  const auto reponse = demander(
      appel, [&](const std::string& base) { return requete_comptes_post(base, chemin, corps); });
  if (!reponse) return std::unexpected(reponse.error());
  // Used by renvoyer, oubli and nouveau_mdp, whose reply body is dropped; the page gets
  // `rien_json` once the request succeeded.
  if (suite == Suite::ignorer) return rien_json;
  return json::texte_compact(*reponse);
}

// Sends `requete` as the GET pairs and hands the reply back unchanged, only made compact.
ReponsePage rendre(Appel& appel, const char* chemin, const Paires& requete) {
  const auto reponse = demander(
      appel, [&](const std::string& base) { return requete_comptes_get(base, chemin, requete); });
  if (!reponse) return std::unexpected(reponse.error());
  return json::texte_compact(*reponse);
}

// compte_connecter and compte_verifier: the lock is taken only once the reply
// is in, so a slow service never holds the session.
ReponsePage ouvrir_session(Appel& appel, const char* chemin, const nlohmann::json& corps,
                           bool rester) {
  const auto reponse = demander(
      appel, [&](const std::string& base) { return requete_comptes_post(base, chemin, corps); });
  if (!reponse) return std::unexpected(reponse.error());
  // The lock is taken after `demander` returns, so it spans only the update of the session and the
  // building of the answer.
  auto etat = appel.partage.session.verrouiller();
  // `rester` decides whether the session is kept beyond this run; on failure the lock is released
  // as `etat` leaves scope, and the page gets the error.
  if (auto applique = appliquer_session(*etat, *reponse, rester); !applique)
    return EchecCompte(std::move(applique.error()));
  // Passes true for the address, since the request could only be sent once `base_api_comptes`
  // found one.
  return etat_compte_vers_json(construire_etat_compte(*etat, true));
}

}  // namespace

ReponsePage commande_compte_infos(Appel& appel) { return rendre(appel, "/v1/infos", {}); }

ReponsePage commande_compte_pseudo(Appel& appel) {
  const auto a = textes(appel, {"valeur"});
  if (!a) return Echec(a.error());
  // The wanted name travels as the `valeur` query pair of a GET, not as a body.
  return rendre(appel, "/v1/pseudo", {{"valeur", (*a)[0]}});
}

ReponsePage commande_compte_inscrire(Appel& appel) {
  const auto a = textes(appel, {"pseudo", "email", "mot_de_passe"});
  if (!a) return Echec(a.error());
  // Read only after all three texts passed, so a missing text is reported before a bad
  // `conditions`.
  const auto conditions = argument_booleen(appel, "conditions");
  if (!conditions) return Echec(conditions.error());
  return poster(appel, "/v1/inscription",
                {{"pseudo", (*a)[0]},
                 {"email", (*a)[1]},
                 {"mot_de_passe", (*a)[2]},
                 {"conditions", *conditions},
                 {"appareil", appareil}},
                Suite::rendre);
}

ReponsePage commande_compte_verifier(Appel& appel) {
  const auto a = textes(appel, {"email", "code"});
  if (!a) return Echec(a.error());
  const auto rester = argument_booleen(appel, "rester");
  if (!rester) return Echec(rester.error());
  // `rester` is used twice: it is sent as `rester_connecte` and passed to `appliquer_session`.
  return ouvrir_session(
      appel, "/v1/verification",
      {{"email", (*a)[0]}, {"code", (*a)[1]}, {"appareil", appareil}, {"rester_connecte", *rester}},
      *rester);
}

ReponsePage commande_compte_renvoyer(Appel& appel) {
  const auto a = textes(appel, {"email"});
  if (!a) return Echec(a.error());
  // Only success or failure matters here; the reply body is dropped.
  return poster(appel, "/v1/verification/renvoyer", {{"email", (*a)[0]}}, Suite::ignorer);
}

ReponsePage commande_compte_connecter(Appel& appel) {
  const auto a = textes(appel, {"email", "mot_de_passe"});
  if (!a) return Echec(a.error());
  const auto rester = argument_booleen(appel, "rester");
  if (!rester) return Echec(rester.error());
  return ouvrir_session(appel, "/v1/connexion",
                        {{"email", (*a)[0]},
                         {"mot_de_passe", (*a)[1]},
                         {"appareil", appareil},
                         {"rester_connecte", *rester}},
                        *rester);
}

ReponsePage commande_compte_oubli(Appel& appel) {
  const auto a = textes(appel, {"email"});
  if (!a) return Echec(a.error());
  return poster(appel, "/v1/mot-de-passe/oubli", {{"email", (*a)[0]}}, Suite::ignorer);
}

ReponsePage commande_compte_nouveau_mdp(Appel& appel) {
  const auto a = textes(appel, {"email", "code", "mot_de_passe"});
  if (!a) return Echec(a.error());
  return poster(appel, "/v1/mot-de-passe/nouveau",
                {{"email", (*a)[0]}, {"code", (*a)[1]}, {"mot_de_passe", (*a)[2]}}, Suite::ignorer);
}

}  // namespace vornal
