/*
 * Looks up the effective user's passwd entry and checks a group entry against it, both through the
 * reentrant lookups with a growing buffer. The account from compte_systeme is what groupe_a_soi
 * compares against: the gid must be the account's primary gid, and the group's name and each
 * listed member must equal the account name.
 */
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "plateforme/utilisateur.hpp"

namespace vornal::plateforme {

namespace {

// A getpw*_r / getgr*_r lookup, with a buffer grown until the entry fits.
template <class Entree, class Appel>
bool chercher(Entree& entree, std::vector<char>& tampon, Appel appel) {
  // Starts at 4 KiB and doubles on ERANGE: 4096 reaches 1 MiB after eight doublings, and an ERANGE
  // at that size ends the loop with false.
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

}  // namespace

std::optional<CompteSysteme> compte_systeme() {
  const uid_t uid = ::geteuid();
  passwd entree{};
  std::vector<char> tampon;
  if (!chercher(entree, tampon, [uid](passwd* e, char* t, std::size_t n, passwd** r) {
        return ::getpwuid_r(uid, e, t, n, r);
      }))
    return std::nullopt;
  return CompteSysteme{uid, entree.pw_gid, entree.pw_name ? entree.pw_name : "",
                       entree.pw_dir ? entree.pw_dir : ""};
}

bool groupe_a_soi(unsigned gid, const CompteSysteme& compte) {
  if (compte.nom.empty() || gid != compte.gid) return false;
  group entree{};
  std::vector<char> tampon;
  if (!chercher(entree, tampon, [gid](group* e, char* t, std::size_t n, group** r) {
        return ::getgrgid_r(gid, e, t, n, r);
      }))
    return false;
  if (entree.gr_name == nullptr || compte.nom != entree.gr_name) return false;
  // A group with no listed members passes; any listed name other than the account's fails.
  for (char** membre = entree.gr_mem; membre && *membre; ++membre)
    if (compte.nom != *membre) return false;
  return true;
}

}  // namespace vornal::plateforme
