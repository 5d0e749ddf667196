#pragma once
// The copy of the launcher in the install folder and the shortcuts to it.

#include <filesystem>

#include "base/resultat.hpp"

namespace vornal {

Resultat<void> installer_lanceur(const std::filesystem::path& dossier);

}  // namespace vornal
