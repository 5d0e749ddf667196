#pragma once
// Turns a game folder into a depot the launcher reads: content-addressed
// objects under fichiers/, and the signed manifest under canal/stable/.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "cles.hpp"
#include "base/resultat.hpp"
#include "maj/manifeste_signe.hpp"

namespace vornal::publier {

struct Publication {
  std::filesystem::path dossier_jeu;
  std::filesystem::path depot;
  std::uint32_t build = 0;
  std::string patch;
  std::string publie;
  std::optional<std::filesystem::path> lanceur;
  std::string version_lanceur;
  std::optional<std::filesystem::path> notes;  // a JSON array of notes
  std::optional<std::string> comptes;
  // The largest manifest the launcher reads; smaller in tests.
  std::size_t limite_manifeste = vornal::limite_manifeste;
};

struct Bilan {
  std::size_t fichiers = 0;
  std::uint64_t octets = 0;
  std::size_t nouveaux = 0;  // objects the depot did not hold yet
};

// Writes the manifest and its signature only when the launcher would take
// the manifest: otherwise fails with the launcher's own reason, the depot's
// published version unchanged.
Resultat<Bilan> publier(const Publication& publication, const CleSecrete& cle);

}  // namespace vornal::publier
