#pragma once
// Hands a folder or a web address to the desktop's default handler, without
// waiting for it.

#include <filesystem>
#include <string_view>

#include "base/resultat.hpp"

namespace vornal::plateforme {

Resultat<void> ouvrir_dossier_systeme(const std::filesystem::path& dossier);
Resultat<void> ouvrir_adresse_systeme(std::string_view adresse);

}  // namespace vornal::plateforme
