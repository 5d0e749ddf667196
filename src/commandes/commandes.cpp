/*
 * Routes a page call by name through a fixed table of commands and hands the body's answer to the
 * call's Repondeur. Immediate commands run and answer on the dispatcher's own thread; the others
 * are moved into a detached task thread that answers when the body ends. A static_assert keeps the
 * names in the table distinct, so the first match is the only one.
 */
#include "commandes/commandes.hpp"

#include <array>
#include <system_error>

#include "base/taches.hpp"
#include "commandes/choisir_dossier.hpp"
#include "commandes/connexion.hpp"
#include "commandes/immediates.hpp"
#include "commandes/installer.hpp"
#include "commandes/jouer.hpp"
#include "commandes/maj_lanceur.hpp"
#include "commandes/session.hpp"
#include "commandes/verifier.hpp"
#include "json/ecriture.hpp"
#include "lanceur/journal.hpp"

namespace vornal {

namespace {

// One table row: the name the page calls, the body that builds the answer, and the thread it runs
// on.
struct Commande {
  std::string_view nom;
  ReponsePage (*corps)(Appel&);
  bool immediate;  // answered before the dispatcher returns, else on a task thread
};

// clang-format off
constexpr std::array commandes{
    Commande{"etat_initial", commande_etat_initial, true},
    Commande{"annuler", commande_annuler, true},
    Commande{"ouvrir", commande_ouvrir, true},
    Commande{"ouvrir_lien", commande_ouvrir_lien, true},
    Commande{"notes_vues", commande_notes_vues, true},
    Commande{"choisir_dossier", commande_choisir_dossier, false},
    Commande{"installer", commande_installer, false},
    Commande{"verifier", commande_verifier, false},
    Commande{"maj_lanceur", commande_maj_lanceur, false},
    Commande{"compte_etat", commande_compte_etat, false},
    Commande{"compte_deconnecter", commande_compte_deconnecter, false},
    Commande{"compte_infos", commande_compte_infos, false},
    Commande{"compte_pseudo", commande_compte_pseudo, false},
    Commande{"compte_inscrire", commande_compte_inscrire, false},
    Commande{"compte_verifier", commande_compte_verifier, false},
    Commande{"compte_renvoyer", commande_compte_renvoyer, false},
    Commande{"compte_connecter", commande_compte_connecter, false},
    Commande{"compte_oubli", commande_compte_oubli, false},
    Commande{"compte_nouveau_mdp", commande_compte_nouveau_mdp, false},
    Commande{"jouer", commande_jouer, false},
};
// clang-format on

constexpr bool noms_distincts(const auto& table) {
  // Compares every pair once; being constexpr, it runs during compilation.
  for (std::size_t i = 0; i < table.size(); ++i)
    for (std::size_t j = i + 1; j < table.size(); ++j)
      if (table[i].nom == table[j].nom) return false;
  return true;
}
static_assert(noms_distincts(commandes), "a command name appears twice in the table");

}  // namespace

std::string ErreurPage::vers_json() const {
  if (const auto* texte = std::get_if<std::string>(&erreur_)) return json::chaine_json(*texte);
  return json::texte_compact(erreur_vers_json(std::get<ErreurCommande>(erreur_)));
}

void repondre(Repondeur& repondeur, const ReponsePage& reponse) {
  // Exactly one of reussir or echouer is called for each answer.
  if (reponse) {
    repondeur.reussir(*reponse);
  } else {
    repondeur.echouer(reponse.error().vers_json());
  }
}

bool traiter_commande(Appel appel) {
  for (const Commande& commande : commandes) {
    // Linear search over the table; a name with no row falls through to false and is not answered
    // here.
    if (commande.nom != appel.nom) continue;
    if (commande.immediate) {
      // The body runs on the caller's thread, so the call is answered before traiter_commande
      // returns.
      repondre(*appel.repondeur, commande.corps(appel));
      return true;
    }
    // The responder is copied before appel is moved into the task: if the thread cannot start, the
    // moved call is lost with the lambda and this copy is what still answers.
    const std::shared_ptr<Repondeur> repondeur = appel.repondeur;
    try {
      // The lambda owns the call, so nothing in it depends on this stack frame; partage and
      // application are references that outlive every call.
      lancer_tache([corps = commande.corps, appel = std::move(appel)]() mutable {
        repondre(*appel.repondeur, corps(appel));
      });
    } catch (const std::system_error& e) {
      // Out of threads or processes: the call fails, the launcher goes on.
      journaliser("commande " + std::string(commande.nom) + " : tache non lancee (" +
                  valeur_journal(texte_erreur_systeme(e.code())) + ")");
      repondre(*repondeur, Echec("Impossible de lancer l'action demandée : " +
                                 texte_erreur_systeme(e.code()) + ". Réessayez dans un moment."));
    }
    // True even when the task failed to start, since the call was then answered with an error.
    return true;
  }
  return false;
}

std::string texte_commande_inconnue(std::string_view nom) {
  return "commande inconnue : " + std::string(nom);
}

}  // namespace vornal
