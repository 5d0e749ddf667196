#pragma once
// Starting a program that outlives us: nothing waits for it.

#include <filesystem>

#include "base/resultat.hpp"

namespace vornal::plateforme {

// Starts the program without arguments, with our environment and working
// folder; the error is the system's text.
Resultat<void> lancer_detache(const std::filesystem::path& programme);

}  // namespace vornal::plateforme
