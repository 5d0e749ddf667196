#pragma once
// The user the launcher runs as, as the system's user database knows him.

#include <optional>
#include <string>

namespace vornal::plateforme {

struct CompteSysteme {
  unsigned uid = 0;
  unsigned gid = 0;  // his primary group
  std::string nom;
  std::string home;
};

// The entry of the effective user; none when the database has none.
std::optional<CompteSysteme> compte_systeme();

// Whether the group holds that user alone and bears his name (Debian gives
// each user one): its write bit lets no one else in.
bool groupe_a_soi(unsigned gid, const CompteSysteme& compte);

}  // namespace vornal::plateforme
