#pragma once
// Running a program briefly to read what it prints: the standard output is
// read, the rest goes to the null device, and the program with everything it
// started is killed once the time is up.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/resultat.hpp"

namespace vornal::plateforme {

struct SortieProgramme {
  std::string sortie;         // its standard output, up to the limit asked
  std::optional<int> code;    // its exit code when it exited
  std::optional<int> signal;  // the signal that ended it
  bool hors_delai = false;    // still running at the deadline: killed
};

// Starts `programme` with `arguments` in its own process group, our
// environment and working folder, and waits at most `delai` for it to end.
// Fails with the system's text when it cannot be executed (an empty file, a
// program for another system: "Exec format error (os error 8)").
Resultat<SortieProgramme> executer_brievement(const std::filesystem::path& programme,
                                              const std::vector<std::string>& arguments,
                                              std::chrono::milliseconds delai,
                                              std::size_t limite = 4096);

}  // namespace vornal::plateforme
