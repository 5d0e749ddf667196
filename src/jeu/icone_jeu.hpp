#pragma once
// The icon thread: puts the game's icon on the client's top-level windows as
// soon as they appear, and again in later cycles.

#include <chrono>
#include <filesystem>

namespace vornal {

struct CadenceIcone {
  int cycles_max = 240;
  std::chrono::milliseconds pause{500};
  int applications_max = 6;
};

struct BilanIcone {
  int cycles = 0;        // cycles run, with or without windows
  int applications = 0;  // cycles that found windows
};

// Runs until `applications_max` applications or `cycles_max` cycles; on a
// display that is not X11 it does nothing.
BilanIcone appliquer_icone(const std::filesystem::path& icone, int pid_client,
                           const CadenceIcone& cadence = {});

}  // namespace vornal
