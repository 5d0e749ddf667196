#pragma once
// Code run as an ordinary local user, as players run the launcher: the suite
// runs as root, whom no folder's owner or mode stops.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/resultat.hpp"

namespace vornal::test {

// The player: nobody, a user the system knows (its home is /nonexistent).
inline constexpr uid_t uid_joueur = 65534;
// Another local user, the one who must not reach the player's files.
inline constexpr uid_t uid_voisin = 64123;

// Runs `corps` in a forked child that has become `uid` (its group the same,
// no other group) and hands back the text it returns; the reason when this
// process cannot change user (it is not root) or the child dies.
Resultat<std::string> en_tant_que(uid_t uid, const std::function<std::string()>& corps);

// Gives the path to `uid` (its group the same) with the mode given.
void donner(const std::filesystem::path& chemin, uid_t uid, std::filesystem::perms droits);

}  // namespace vornal::test
