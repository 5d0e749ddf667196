#include "commandes/commandes.hpp"

#include <array>

#include "base/taches.hpp"
#include "commandes/choisir_dossier.hpp"
#include "commandes/commandes_connexion.hpp"
#include "commandes/commandes_inline.hpp"
#include "commandes/commandes_maj.hpp"
#include "commandes/commandes_session.hpp"
#include "commandes/jouer.hpp"

namespace vornal {

namespace {

struct Commande {
  std::string_view nom;
  void (*corps)(Appel&);
  bool en_ligne;  // answered before the dispatcher returns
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

}  // namespace

bool traiter_commande(Appel appel) {
  for (const Commande& commande : commandes) {
    if (commande.nom != appel.nom) continue;
    if (commande.en_ligne) {
      commande.corps(appel);
    } else {
      lancer_tache([corps = commande.corps, appel = std::move(appel)]() mutable { corps(appel); });
    }
    return true;
  }
  return false;
}

std::string texte_commande_inconnue(std::string_view nom) {
  return "commande inconnue : " + std::string(nom);
}

}  // namespace vornal
