#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "plateforme/chemins.hpp"
#include "plateforme/portee.hpp"

namespace vornal::plateforme {

namespace fs = std::filesystem;

namespace {

struct Utilisateur {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string nom;  // empty when the user database does not know him
};

// Calls a getpw*_r / getgr*_r style lookup with a buffer large enough.
template <class Entree, class Appel>
bool chercher(Entree& entree, std::vector<char>& tampon, Appel appel) {
  tampon.resize(4096);
  for (;;) {
    Entree* trouvee = nullptr;
    const int code = appel(&entree, tampon.data(), tampon.size(), &trouvee);
    if (code == ERANGE && tampon.size() < (1u << 20)) {
      tampon.resize(tampon.size() * 2);
      continue;
    }
    return code == 0 && trouvee != nullptr;
  }
}

Utilisateur utilisateur_courant() {
  Utilisateur u;
  u.uid = ::geteuid();
  u.gid = ::getegid();
  passwd entree{};
  std::vector<char> tampon;
  if (chercher(entree, tampon, [&u](passwd* e, char* t, std::size_t n, passwd** r) {
        return ::getpwuid_r(u.uid, e, t, n, r);
      })) {
    u.gid = entree.pw_gid;
    u.nom = entree.pw_name ? entree.pw_name : "";
  }
  return u;
}

// A group of the user's own name that holds no one else (Debian gives each
// user one): its write bit lets no other user in, so a umask of 002 is fine.
bool groupe_a_soi(gid_t gid, const Utilisateur& u) {
  if (u.nom.empty() || gid != u.gid) return false;
  group entree{};
  std::vector<char> tampon;
  if (!chercher(entree, tampon, [gid](group* e, char* t, std::size_t n, group** r) {
        return ::getgrgid_r(gid, e, t, n, r);
      }))
    return false;
  if (entree.gr_name == nullptr || u.nom != entree.gr_name) return false;
  for (char** membre = entree.gr_mem; membre && *membre; ++membre)
    if (u.nom != *membre) return false;
  return true;
}

bool ecrit_par_d_autres(const struct stat& infos, const Utilisateur& u) {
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

Resultat<void> verifier_parties(const fs::path& chemin, Portee portee, const Utilisateur& u) {
  const auto liste = parties(chemin);
  for (std::size_t i = 0; i < liste.size(); ++i) {
    struct stat infos {};
    // A missing part holds nothing yet; one that cannot be looked up cannot
    // be written here either.
    if (::stat(liste[i].c_str(), &infos) != 0) return {};
    const bool dernier = i + 1 == liste.size();
    const bool prive = portee == Portee::prive;
    const std::string texte = texte_chemin(liste[i]);
    // Root is trusted above the folder, not as the owner of the launcher's own.
    const bool proprietaire_sur = infos.st_uid == u.uid || (infos.st_uid == 0 && !(dernier && prive));
    if (!proprietaire_sur) return Echec(texte + " appartient à un autre utilisateur");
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
  const Utilisateur u = utilisateur_courant();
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
