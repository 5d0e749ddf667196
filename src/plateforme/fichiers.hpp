#pragma once
// File metadata the portable library does not give in a usable form.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace vornal::plateforme {

// Last-write time in whole milliseconds since 1970-01-01 UTC (0 for earlier
// times); none when the attributes cannot be read.
std::optional<std::uint64_t> modif_fichier(const std::filesystem::path& chemin);

// Appends the bytes with a single write, creating the file when missing; the
// file stays shared for reading, writing and deletion. False on any failure.
bool ajouter_octets(const std::filesystem::path& chemin, std::string_view octets);

}  // namespace vornal::plateforme

namespace vornal::plateforme {

// Bytes available to the caller on the volume holding the folder (quotas and
// reserved blocks honoured); none when the system cannot tell.
std::optional<std::uint64_t> espace_libre(const std::filesystem::path& dossier);

}  // namespace vornal::plateforme
