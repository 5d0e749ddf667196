#pragma once
// The engine's delays and seams. The program always uses the defaults; tests
// shorten the delays and replace the free-space query.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "plateforme/fichiers.hpp"

namespace vornal {

struct ParametresMaj {
  using ms = std::chrono::milliseconds;

  // Before the second reading of a manifest whose signature failed.
  ms pause_signature{2500};
  // Before each attempt of one object download after the first: a download
  // makes one attempt more than it has waits.
  std::vector<ms> attentes{ms(2000), ms(4000), ms(8000)};
  // Without a byte of body, re-armed at every chunk.
  ms sans_donnees{45000};
  // For the answer's head once the request is sent (the connection itself is
  // bounded by the client's connect time-out).
  ms attente_entete{45000};
  // The launcher's own download, which nobody can pause: slower than this
  // many bytes a second over `duree_plancher` is a stall.
  std::uint64_t plancher_lanceur = 1024;
  ms duree_plancher{60000};
  // A downloaded launcher's answer to "--version", before it may take our place.
  ms delai_preuve_lanceur{10000};
  // Between two progress reports of a phase.
  ms intervalle_progression{250};
  // Minimum gap between two writes of the record during the downloads.
  ms intervalle_etat{250};
  // Downloads in progress at once; also bounds the libcurl handles kept and
  // the small bodies held in memory.
  std::size_t transferts_max = 4;
  // After each block of a partial file read back for its digest, with the
  // bytes read so far: tests hold the re-hash there to watch the counters.
  std::function<void(std::uint64_t lus)> partiel_relu;
  // Bytes available to the caller on the volume of a folder; none when unknown.
  std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> espace_libre =
      plateforme::espace_libre;
};

}  // namespace vornal
