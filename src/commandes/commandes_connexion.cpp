/*
 * Implements the account commands that talk to the accounts service: each reads its text and
 * boolean arguments, builds a JSON body or query, and sends one request. Argument, address and
 * request failures are answered inside the helpers, which return none so the command simply stops.
 * A reply is answered as the service's JSON or as null. The two commands that open a session
 * instead answer the account state built after the reply is applied to the shared session under
 * its lock.
 */
#include "commandes/commandes_connexion.hpp"

#include <optional>
#include <string>
#include <vector>

#include "commandes/arguments.hpp"
#include "commandes/base_api_comptes.hpp"
#include "commandes/reponse_compte.hpp"
#include "compte/client_comptes.hpp"
#include "compte/etat_compte.hpp"
#include "compte/reponse_session.hpp"

namespace vornal {

namespace {

// Sent as the device name with sign-up, verification and sign-in.
constexpr const char* appareil = "Launcher Windows";

// What a command does with a successful reply.
enum class Suite { rendre, ignorer };

// The texts of the arguments in order, or none once one was rejected (the
// call is then answered).
std::optional<std::vector<std::string>> textes(Appel& appel,
                                               std::initializer_list<const char*> cles) {
  std::vector<std::string> valeurs;
  // Keys are read in the given order; the first missing or non-text value is the one reported and
  // later keys are not looked at. Example: with neither email nor code, only email is named.
  for (const char* cle : cles) {
    auto valeur = argument_texte(appel, cle);
    if (!valeur) {
      echouer_texte(appel, valeur.error().texte);
      return std::nullopt;
    }
    valeurs.push_back(std::move(*valeur));
  }
  return valeurs;
}

// Like textes for one boolean: a rejected value is answered here and none comes back.
std::optional<bool> booleen(Appel& appel, const char* cle) {
  auto valeur = argument_booleen(appel, cle);
  if (!valeur) {
    echouer_texte(appel, valeur.error().texte);
    return std::nullopt;
  }
  return *valeur;
}

// Steps shared by every member: the address (none is "inactif", before
// anything is sent), then the request.
template <class Requete>
std::optional<nlohmann::json> demander(Appel& appel, Requete requete) {
  // The address is settled before anything is sent: with none the call fails as inactive and no
  // request leaves the launcher. This takes the manifest guard, which is why ouvrir_session calls
  // demander before locking the session.
  const auto base = base_api_comptes(appel.partage);
  if (!base) {
    echouer_compte(appel, erreur_inactif());
    return std::nullopt;
  }
  auto reponse = requete(*base);
  // A failed request is answered as an account error object, not as a plain text.
  if (!reponse) {
    echouer_compte(appel, reponse.error());
    return std::nullopt;
  }
  return std::move(*reponse);
}

void poster(Appel& appel, const char* chemin, const nlohmann::json& corps, Suite suite) {
  const auto reponse = demander(
      appel, [&](const std::string& base) { return requete_comptes_post(base, chemin, corps); });
  if (!reponse) return;
  // Suite::rendre answers the service's reply as compact JSON; Suite::ignorer answers null
  // whatever the reply held.
  appel.repondeur->reussir(suite == Suite::rendre ? json::texte_compact(*reponse) : "null");
}

// compte_connecter and compte_verifier: the lock is taken only once the reply
// is in, so a slow service never holds the session.
void ouvrir_session(Appel& appel, const char* chemin, const nlohmann::json& corps, bool rester) {
  const auto reponse = demander(
      appel, [&](const std::string& base) { return requete_comptes_post(base, chemin, corps); });
  if (!reponse) return;
  ResultatCompte<std::string> resultat;
  {
    // The lock covers only applying the reply and building the state; the answer is sent after the
    // block, once the lock is released.
    auto etat = appel.partage.session.verrouiller();
    // A reply the session cannot take fails as an account error; otherwise the page gets the
    // updated account state as JSON.
    if (auto applique = appliquer_session(*etat, *reponse, rester); !applique) {
      resultat = EchecCompte(std::move(applique.error()));
    } else {
      resultat = etat_compte_vers_json(construire_etat_compte(*etat, true));
    }
  }
  if (!resultat) return echouer_compte(appel, resultat.error());
  appel.repondeur->reussir(std::move(*resultat));
}

}  // namespace

void commande_compte_infos(Appel& appel) {
  const auto reponse = demander(
      appel, [](const std::string& base) { return requete_comptes_get(base, "/v1/infos", {}); });
  if (reponse) appel.repondeur->reussir(json::texte_compact(*reponse));
}

void commande_compte_pseudo(Appel& appel) {
  const auto a = textes(appel, {"valeur"});
  if (!a) return;
  const auto reponse = demander(appel, [&](const std::string& base) {
    // The pseudo goes out as the valeur query parameter.
    return requete_comptes_get(base, "/v1/pseudo", {{"valeur", (*a)[0]}});
  });
  if (reponse) appel.repondeur->reussir(json::texte_compact(*reponse));
}

void commande_compte_inscrire(Appel& appel) {
  const auto a = textes(appel, {"pseudo", "email", "mot_de_passe"});
  if (!a) return;
  // The conditions flag is read only once all three texts are in, so a missing text is reported
  // first.
  const auto conditions = booleen(appel, "conditions");
  if (!conditions) return;
  poster(appel, "/v1/inscription",
         {{"pseudo", (*a)[0]},
          {"email", (*a)[1]},
          {"mot_de_passe", (*a)[2]},
          {"conditions", *conditions},
          {"appareil", appareil}},
         Suite::rendre);
}

void commande_compte_verifier(Appel& appel) {
  const auto a = textes(appel, {"email", "code"});
  if (!a) return;
  const auto rester = booleen(appel, "rester");
  if (!rester) return;
  // rester goes both into the body as rester_connecte and to appliquer_session.
  ouvrir_session(
      appel, "/v1/verification",
      {{"email", (*a)[0]}, {"code", (*a)[1]}, {"appareil", appareil}, {"rester_connecte", *rester}},
      *rester);
}

void commande_compte_renvoyer(Appel& appel) {
  const auto a = textes(appel, {"email"});
  if (!a) return;
  // Posts the address alone; the page gets null on success.
  poster(appel, "/v1/verification/renvoyer", {{"email", (*a)[0]}}, Suite::ignorer);
}

void commande_compte_connecter(Appel& appel) {
  const auto a = textes(appel, {"email", "mot_de_passe"});
  if (!a) return;
  const auto rester = booleen(appel, "rester");
  if (!rester) return;
  // Same path as compte_verifier with a password instead of a code: rester is sent as
  // rester_connecte and also applied to the session.
  ouvrir_session(appel, "/v1/connexion",
                 {{"email", (*a)[0]},
                  {"mot_de_passe", (*a)[1]},
                  {"appareil", appareil},
                  {"rester_connecte", *rester}},
                 *rester);
}

void commande_compte_oubli(Appel& appel) {
  const auto a = textes(appel, {"email"});
  if (!a) return;
  // Only success matters to the page: it gets null, not the service's reply.
  poster(appel, "/v1/mot-de-passe/oubli", {{"email", (*a)[0]}}, Suite::ignorer);
}

void commande_compte_nouveau_mdp(Appel& appel) {
  const auto a = textes(appel, {"email", "code", "mot_de_passe"});
  if (!a) return;
  // The code and the new password travel with the address in one body; success answers null.
  poster(appel, "/v1/mot-de-passe/nouveau",
         {{"email", (*a)[0]}, {"code", (*a)[1]}, {"mot_de_passe", (*a)[2]}}, Suite::ignorer);
}

}  // namespace vornal
