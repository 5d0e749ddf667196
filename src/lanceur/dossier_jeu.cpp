#include "lanceur/dossier_jeu.hpp"

#include "lanceur/dossier_donnees.hpp"
#include "plateforme/chemins.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fichiers.hpp"
#include "plateforme/portee.hpp"

namespace vornal {

namespace fs = std::filesystem;

namespace {

// Where the default goes when the preferred folder cannot be used.
std::optional<fs::path> dossier_de_repli() {
  const auto locales = plateforme::dossier_donnees_locales();
  if (!locales) return std::nullopt;
  return *locales / "Vornal";
}

fs::path forme_resolue(const fs::path& chemin) {
  std::error_code erreur;
  fs::path resolu = fs::weakly_canonical(chemin, erreur);
  return erreur ? chemin.lexically_normal() : resolu;
}

// Whether one folder lies within the other, or both are one.
bool se_recouvrent(const fs::path& a, const fs::path& b) {
  const fs::path ra = forme_resolue(a), rb = forme_resolue(b);
  auto ia = ra.begin(), ib = rb.begin();
  for (; ia != ra.end() && ib != rb.end(); ++ia, ++ib) {
    if (ia->empty() || ib->empty()) break;  // a trailing separator
    if (*ia != *ib) return false;
  }
  return true;
}

// A folder the dialog may offer: out of other users' reach, and apart from
// the launcher's own files (an XDG_CONFIG_HOME set to the home would put
// them in <home>/Vornal).
bool proposable(const fs::path& dossier) {
  if (!plateforme::verifier_portee(dossier, plateforme::Portee::proposee)) return false;
  const fs::path donnees = dossier_donnees();
  return donnees.empty() || !se_recouvrent(dossier, donnees);
}

}  // namespace

Resultat<plateforme::VerrouFichier> reserver_dossier(const fs::path& dossier) {
  // Two runs writing one folder at once leave it half installed.
  const fs::path fichier = dossier / "lanceur" / "verrou";
  auto verrou = plateforme::VerrouFichier::prendre(fichier);
  if (!verrou)
    return Echec("impossible de verrouiller " + plateforme::texte_chemin(fichier) + " : " +
                 verrou.error().texte);
  if (!*verrou)
    return Echec("une autre installation est deja en cours dans " +
                 plateforme::texte_chemin(dossier));
  return std::move(**verrou);
}

Resultat<void> valider_dossier(const fs::path& dossier) {
  const std::string texte = plateforme::texte_chemin(dossier);
  // The system stops a name at a NUL: "/a/nul\0suite" would create "/a/nul".
  const bool nul = texte.find('\0') != std::string::npos;
  if (nul || !plateforme::chemin_absolu(texte) || texte.size() < 4) {
    // The example is this platform's default folder, written as the player types it.
    auto exemple = plateforme::dossier_jeu_prefere();
    if (!exemple) exemple = dossier_de_repli();
    return Echec("Choisissez un dossier complet, par exemple " +
                 (exemple ? plateforme::texte_chemin(*exemple) : std::string("~/Vornal")) + ".");
  }

  const fs::path lanceur = dossier / "lanceur";
  std::error_code erreur;
  fs::create_directories(lanceur, erreur);
  if (erreur)
    return Echec("Impossible de créer le dossier " + texte + " : " + texte_erreur_systeme(erreur));

  const fs::path essai = lanceur / ".ecriture";
  // Made anew in the folder itself: a link or a FIFO left there is neither
  // written through nor waited on.
  if (!plateforme::ecrire_fichier(essai, "ok", false))
    return Echec("Impossible d'écrire dans " + texte + " : choisissez un autre dossier.");
  fs::remove(essai, erreur);
  return {};
}

std::string dossier_par_defaut() {
  if (const auto prefere = plateforme::dossier_jeu_prefere(); prefere && proposable(*prefere)) {
    std::error_code erreur;
    if (fs::exists(fs::symlink_status(*prefere, erreur))) return plateforme::texte_chemin(*prefere);
    // Only the folder itself is tried: no parent is created by a probe.
    if (fs::create_directory(*prefere, erreur) && !erreur) {
      fs::remove(*prefere, erreur);
      return plateforme::texte_chemin(*prefere);
    }
  }
  if (const auto repli = dossier_de_repli(); repli && proposable(*repli))
    return plateforme::texte_chemin(*repli);
  // Nothing safe to offer: the player names the folder.
  return {};
}

}  // namespace vornal
