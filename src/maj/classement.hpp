#pragma once
// Sorting the manifest's files against the disk and the record: download,
// re-hash, or proven by the record and left alone. Then the re-hash itself.

#include <atomic>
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

struct Classement {
  std::vector<Fichier> a_telecharger;  // missing or visibly wrong
  std::vector<Fichier> a_verifier;     // right size, not proven by the record
};

// Looks only at attributes and the record; never fails. With `reparer` the
// record proves nothing.
Classement classer_fichiers(const std::filesystem::path& dossier, const std::vector<Fichier>& fichiers,
                            const std::unordered_map<std::string, Indexe>& indexes, bool reparer);

struct Verification {
  std::vector<Fichier> a_telecharger;  // digest wrong or file unreadable
  std::vector<std::pair<std::string, Indexe>> verifies;
};

// Re-hashes the files one after the other through one 1 MiB buffer; "annule"
// as soon as the flag is seen (nothing returned then).
Resultat<Verification> verifier_fichiers(const std::filesystem::path& dossier, std::vector<Fichier> a_verifier,
                                         const std::atomic<bool>& annulation, Compteurs& compteurs);

}  // namespace vornal
