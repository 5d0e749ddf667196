#pragma once
// File metadata the portable library does not give in a usable form.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "base/resultat.hpp"

namespace vornal::plateforme {

// Last-write time in whole milliseconds since 1970-01-01 UTC (0 for earlier
// times); none when the attributes cannot be read.
std::optional<std::uint64_t> modif_fichier(const std::filesystem::path& chemin);

struct Attributs {
  enum class Genre : std::uint8_t { fichier, dossier, lien, autre };
  Genre genre = Genre::autre;
  std::uint64_t taille = 0;
  std::uint64_t modif = 0;  // as modif_fichier gives it
  // Which object it is: two paths with the same pair name one object.
  std::uint64_t appareil = 0;
  std::uint64_t noeud = 0;
};

// The path's own kind, size, last-write time and identity in one system call
// (a link is described, not followed); none when it is missing or unreadable.
std::optional<Attributs> attributs(const std::filesystem::path& chemin);

// The open file's last-write time, as modif_fichier gives it, after its
// pending writes; none when they fail or the attributes cannot be read.
std::optional<std::uint64_t> modif_flux(std::FILE* flux);

// Writes the bytes to the file with one call, after what it holds (`ajout`)
// or in place of it (created when missing), and closes it: its last-write
// time, or the system's text of the open or the close, "ecriture : …" for
// the write.
Resultat<std::uint64_t> ecrire_fichier(const std::filesystem::path& chemin, std::string_view octets,
                                       bool ajout);

// Appends the bytes with a single write, creating the file when missing; the
// file stays shared for reading, writing and deletion. False on any failure.
bool ajouter_octets(const std::filesystem::path& chemin, std::string_view octets);

// Writes the bytes to `chemin` + ".tmp" and flushes them to the disk, then
// renames that file over `chemin` and flushes the folder: after a power cut
// `chemin` holds the old bytes or the new ones. A failing write, flush or
// close returns the system's text and leaves `chemin` as it was.
Resultat<void> ecrire_par_renommage(const std::filesystem::path& chemin, std::string_view contenu);

// The same with the bytes given piece by piece: `produire` hands each piece
// to the function it receives.
using Morceau = std::function<void(std::string_view)>;
Resultat<void> ecrire_par_renommage(const std::filesystem::path& chemin,
                                    const std::function<void(const Morceau&)>& produire);

}  // namespace vornal::plateforme

namespace vornal::plateforme {

// Bytes available to the caller on the volume holding the folder (quotas and
// reserved blocks honoured); none when the system cannot tell.
std::optional<std::uint64_t> espace_libre(const std::filesystem::path& dossier);

}  // namespace vornal::plateforme
