#pragma once
// A file brought onto another volume, where a rename cannot take it.

#include <filesystem>

#include "base/resultat.hpp"

namespace vornal::plateforme {

// Copies `source`, its bytes and permissions, into `temporaire` (what stands
// there is removed first; the
// file is created anew, never through a link), flushes its bytes to the
// disk, then renames it over `cible` (on the same volume as `temporaire`)
// and flushes the folder: `cible` is the old file or the whole copy, never a
// part of it. On a failure `temporaire` is removed, `cible` is as it was and
// the system's text is returned. `source` is left as it is.
Resultat<void> copier_par_renommage(const std::filesystem::path& source,
                                    const std::filesystem::path& cible,
                                    const std::filesystem::path& temporaire);

}  // namespace vornal::plateforme
