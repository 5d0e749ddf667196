#include "commandes/session.hpp"

#include "commandes/base_api_comptes.hpp"
#include "compte/client_comptes.hpp"
#include "compte/compte_local.hpp"
#include "compte/etat_compte.hpp"
#include "compte/jeton.hpp"
#include "compte/reponse_session.hpp"
#include "lanceur/journal.hpp"

namespace vornal {

namespace {

// Codes after which a stored session is kept for offline play.
bool service_indisponible(const std::string& code) {
  return code == "reseau" || code == "serveur" || code == "trop_de_demandes";
}

void reprendre_session(EtatSession& etat, const std::string& base) {
  // The player signed out and the store kept the token: it is never resumed,
  // only removed again.
  if (jeton_abandonne()) {
    (void)effacer_jeton();
    return;
  }
  const auto jeton = lire_jeton();
  if (!jeton) return;
  const auto reponse = requete_comptes_post(base, "/v1/renouveler", {{"renouvellement", *jeton}});
  if (reponse) {
    if (auto applique = appliquer_session(etat, *reponse, true); !applique)
      journaliser("compte : reponse de session illisible (" +
                  valeur_journal(applique.error().message) + ")");
  } else if (service_indisponible(reponse.error().code)) {
    etat.compte_hors_ligne = lire_compte_local();
    const std::string& cause = reponse.error().cause;
    journaliser("compte : serveur des comptes injoignable, mode hors ligne" +
                (cause.empty() ? std::string() : " (" + valeur_journal(cause) + ")"));
  } else {
    effacer_jeton();
    ecrire_compte_local(std::nullopt);
    etat.message = reponse.error().message;
    journaliser("compte : session refusee (" + valeur_journal(reponse.error().code) + ")");
  }
}

}  // namespace

ReponsePage commande_compte_etat(Appel& appel) {
  // The address first: its lookup takes the manifest guard.
  const auto base = base_api_comptes(appel.partage);
  std::string resultat;
  {
    auto etat = appel.partage.session.verrouiller();
    if (base && !etat->session) reprendre_session(*etat, *base);
    resultat = etat_compte_vers_json(construire_etat_compte(*etat, base.has_value()));
  }
  return resultat;
}

ReponsePage commande_compte_deconnecter(Appel& appel) {
  if (appel.partage.en_jeu->load()) return Echec("Quitte la partie avant de te déconnecter.");
  const auto base = base_api_comptes(appel.partage);
  std::string resultat;
  {
    auto etat = appel.partage.session.verrouiller();
    if (base && etat->session) {
      // Signing out never depends on the service being told.
      (void)requete_comptes_post(*base, "/v1/deconnexion",
                                 {{"renouvellement", etat->session->renouvellement}});
    }
    // A remembered session leaves its account beside its token: only then is
    // a token the store would not let go worth a word to the player (a
    // machine without any store says nothing).
    const bool garde = lire_compte_local().has_value();
    const bool efface = abandonner_jeton();
    ecrire_compte_local(std::nullopt);
    *etat = EtatSession{};
    journaliser("compte : deconnecte");
    EtatCompte etat_compte = construire_etat_compte(*etat, base.has_value());
    // Said once, in this answer only: the session is given up all the same.
    if (garde && !efface) etat_compte.message = std::string(message_jeton_garde);
    resultat = etat_compte_vers_json(etat_compte);
  }
  return resultat;
}

}  // namespace vornal
