#pragma once
// Sorting the manifest's files against the disk and the record: download,
// re-hash, or proven by the record and left alone. Then the re-hash itself.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/resultat.hpp"
#include "maj/etat_local.hpp"
#include "maj/manifeste.hpp"

namespace vornal {

// The progress counters of one engine phase, written by its workers and read
// by its ticker without a lock.
struct Compteurs {
  std::atomic<std::uint64_t> octets_faits{0};   // processed in this run
  std::atomic<std::uint64_t> octets_repris{0};  // found in partial files an earlier run left
  std::atomic<std::uint64_t> fichiers_faits{0};
};

// Entries of the manifest's list, which outlives them: a large game is not
// copied for its lists of work.
using ListeFichiers = std::vector<const Fichier*>;

struct Classement {
  ListeFichiers a_telecharger;  // missing or visibly wrong
  ListeFichiers a_verifier;     // right size, not proven by the record
};

// Looks only at attributes and the record; never fails. With `reparer` the
// record proves nothing. The lists point into `fichiers`.
Classement classer_fichiers(const std::filesystem::path& dossier,
                            const std::vector<Fichier>& fichiers,
                            const std::unordered_map<std::string, Indexe>& indexes, bool reparer);

// The same with the folder's record, read into `etat` while the files are
// looked at.
Classement lire_et_classer(const std::filesystem::path& dossier,
                           const std::vector<Fichier>& fichiers, bool reparer, EtatLocal& etat);

struct Verification {
  ListeFichiers a_telecharger;  // digest wrong or file unreadable
  std::vector<std::pair<const Fichier*, Indexe>> verifies;
};

// Re-hashes the files, several at once: `ouvriers` workers (the calling
// thread one of them) each take the next file of the list and read it
// through a 1 MiB buffer of their own. Both lists come back in the order of
// `a_verifier`; an `annule` error as soon as a worker sees the flag before a read
// (nothing returned then). A file is read no further than its `taille` and
// one byte: a longer one is wrong, and the counter never passes the total.
Resultat<Verification> verifier_fichiers(const std::filesystem::path& dossier,
                                         ListeFichiers a_verifier,
                                         const std::atomic<bool>& annulation, Compteurs& compteurs,
                                         std::size_t ouvriers);

// The same with `ouvriers_verification(dossier)` workers.
Resultat<Verification> verifier_fichiers(const std::filesystem::path& dossier,
                                         ListeFichiers a_verifier,
                                         const std::atomic<bool>& annulation, Compteurs& compteurs);

// One worker on a turning disk (parallel reads would cost seeks), else one
// per usable processor, at most 4 (`sysfs`: where the disk's flags are read).
std::size_t ouvriers_verification(const std::filesystem::path& dossier,
                                  const std::filesystem::path& sysfs = "/sys");

}  // namespace vornal
