#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "plateforme/chemins.hpp"
#include "plateforme/portee.hpp"
#include "plateforme/utilisateur.hpp"

namespace vornal::plateforme {

namespace fs = std::filesystem;

namespace {

// The user the check is for; known by his uid alone when the database has
// no entry for him.
CompteSysteme utilisateur_courant() {
  if (auto compte = compte_systeme()) return *compte;
  CompteSysteme inconnu;
  inconnu.uid = ::geteuid();
  inconnu.gid = ::getegid();
  return inconnu;
}

bool ecrit_par_d_autres(const struct stat& infos, const CompteSysteme& u) {
  if (infos.st_mode & S_IWOTH) return true;
  return (infos.st_mode & S_IWGRP) && !groupe_a_soi(infos.st_gid, u);
}

// The path's parts from the root down: /, /a, /a/b…
std::vector<fs::path> parties(const fs::path& chemin) {
  std::vector<fs::path> liste;
  fs::path courant;
  for (const fs::path& partie : chemin) {
    if (partie.empty()) continue;
    courant /= partie;
    liste.push_back(courant);
  }
  return liste;
}

Resultat<void> verifier_parties(const fs::path& chemin, Portee portee, const CompteSysteme& u) {
  const auto liste = parties(chemin);
  for (std::size_t i = 0; i < liste.size(); ++i) {
    struct stat infos {};
    // A missing part holds nothing yet; one that cannot be looked up cannot
    // be written here either.
    if (::stat(liste[i].c_str(), &infos) != 0) return {};
    const bool dernier = i + 1 == liste.size();
    const bool prive = portee == Portee::prive;
    const std::string texte = texte_chemin(liste[i]);
    // Root is trusted: a folder of his that the user cannot write fails the
    // write itself, with the system's reason.
    if (infos.st_uid != u.uid && infos.st_uid != 0)
      return Echec(texte + " appartient à un autre utilisateur");
    if (ecrit_par_d_autres(infos, u)) {
      // Sticky (as /tmp), no one else can move what stands there; a name
      // still free there is anyone's to take first, unless the launcher
      // takes it itself and checks it after.
      const bool collant = (infos.st_mode & S_ISVTX) != 0;
      struct stat suivant {};
      const bool suivant_pris = !dernier && ::lstat(liste[i + 1].c_str(), &suivant) == 0;
      if (dernier || !collant || (!prive && !suivant_pris))
        return Echec("d'autres utilisateurs peuvent écrire dans " + texte);
    }
    if (dernier && prive && !S_ISDIR(infos.st_mode)) return Echec(texte + " n'est pas un dossier");
    if (!S_ISDIR(infos.st_mode)) return {};
  }
  return {};
}

}  // namespace

Resultat<void> verifier_portee(const fs::path& chemin, Portee portee) {
  if (chemin.empty()) return Echec("aucun dossier");
  std::error_code erreur;
  const fs::path absolu = fs::absolute(chemin, erreur).lexically_normal();
  if (erreur) return Echec(texte_erreur_systeme(erreur));
  const CompteSysteme u = utilisateur_courant();
  // As written, for the folders that hold a link; then as resolved, for
  // the folders above where a link leads.
  if (auto lexical = verifier_parties(absolu, portee, u); !lexical) return lexical;
  const fs::path resolu = fs::weakly_canonical(absolu, erreur);
  if (erreur || resolu == absolu) return {};
  return verifier_parties(resolu, portee, u);
}

Resultat<void> creer_dossier_prive(const fs::path& dossier) {
  if (dossier.empty() || !dossier.is_absolute()) return Echec("aucun dossier personnel connu");
  struct stat infos {};
  if (::stat(dossier.c_str(), &infos) != 0 || !S_ISDIR(infos.st_mode)) {
    for (const fs::path& partie : parties(dossier)) {
      if (::mkdir(partie.c_str(), 0700) != 0 && errno != EEXIST)
        return Echec(texte_erreur_systeme(std::error_code(errno, std::system_category())));
    }
  }
  return verifier_portee(dossier, Portee::prive);
}

}  // namespace vornal::plateforme
