#pragma once
// Small whole-file helpers for the launcher's records.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/resultat.hpp"

namespace vornal {

// The whole file, or none when it cannot be read.
std::optional<std::string> lire_tout(const std::filesystem::path& chemin);

// Writes the bytes to `chemin` + ".tmp", then renames it over `chemin`.
Resultat<void> ecrire_par_renommage(const std::filesystem::path& chemin, std::string_view contenu);

// The same with the bytes given piece by piece: `produire` hands each piece
// to the function it receives.
using Morceau = std::function<void(std::string_view)>;
Resultat<void> ecrire_par_renommage(const std::filesystem::path& chemin,
                                    const std::function<void(const Morceau&)>& produire);

}  // namespace vornal
