#pragma once
// File metadata the portable library does not give in a usable form.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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
  std::uint64_t liens = 0;  // names the object has (hard links)
};

// The path's own kind, size, last-write time and identity in one system call
// (a link is described, not followed); none when it is missing or unreadable.
std::optional<Attributs> attributs(const std::filesystem::path& chemin);

// The attributes of many entries of one tree, as `attributs(racine / relatif)`
// gives them. Entries asked folder after folder are looked up in their open
// folder, as a walk of the tree does, instead of resolving their whole path
// each time.
class AttributsArbre {
 public:
  explicit AttributsArbre(std::filesystem::path racine) : racine_(std::move(racine)) {}
  AttributsArbre(const AttributsArbre&) = delete;
  AttributsArbre& operator=(const AttributsArbre&) = delete;
  ~AttributsArbre() { fermer(); }

  // `relatif`: plain names joined by '/' (no empty, "." or ".." one).
  std::optional<Attributs> attributs(std::string_view relatif);

 private:
  void fermer();

  std::filesystem::path racine_;
  std::string parent_;          // of the entry asked last
  bool parent_vu_ = false;      // an entry of parent_ was asked before
  bool ouverture_vue_ = false;  // parent_ was opened, or failed to open
  int dossier_ = -1;            // parent_ opened, from its second entry on
  std::string nom_;
};

// The open file's last-write time, as modif_fichier gives it, after its
// pending writes; none when they fail or the attributes cannot be read.
std::optional<std::uint64_t> modif_flux(std::FILE* flux);

struct FermeFlux {
  void operator()(std::FILE* flux) const { std::fclose(flux); }
};
using Flux = std::unique_ptr<std::FILE, FermeFlux>;

// How the launcher opens one of its own working files for writing. Whatever
// stands at the name and is not a regular file with that one name (a
// symbolic or hard link, a FIFO, a device…) is never written through nor
// waited on: `remplacer` and `ajouter` remove it and create the file anew,
// `reprendre` refuses it (the caller read what it held and starts again).
enum class Ouverture : std::uint8_t {
  remplacer,  // emptied
  ajouter,    // after what it holds
  reprendre,  // after what it holds, which the caller has read
};

// The file opened for writing as `mode` says, created when missing; the
// system's text, or "refus d'ecrire dans …" for what `reprendre` refuses.
Resultat<Flux> ouvrir_en_ecriture(const std::filesystem::path& chemin, Ouverture mode);

// A file the launcher wrote itself, opened for reading; refused without
// waiting when it is no regular file with one name ("refus de lire …").
Resultat<Flux> ouvrir_en_lecture(const std::filesystem::path& chemin);

// Writes the bytes to the file with one call, after what it holds (`ajout`,
// as `reprendre`) or in place of it (as `remplacer`), and closes it: its
// last-write time, or the system's text of the open or the close,
// "ecriture : …" for the write.
Resultat<std::uint64_t> ecrire_fichier(const std::filesystem::path& chemin, std::string_view octets,
                                       bool ajout);

// Who may read a file the launcher writes: `commun`, what the user's umask
// leaves of 0666 (as cp or tar would); `prive`, the user alone (0600),
// whatever mode a file already at the name had.
enum class Acces : std::uint8_t { commun, prive };

// Appends the bytes with a single write, creating the file when missing (as
// `ajouter`); the file stays shared for reading, writing and deletion. False
// on any failure.
bool ajouter_octets(const std::filesystem::path& chemin, std::string_view octets,
                    Acces acces = Acces::commun);

// Appends the bytes after what the file holds (created when missing, as
// `ajouter`) and flushes them to the disk before it returns: the system's
// text of the step that failed.
Resultat<void> ajouter_durablement(const std::filesystem::path& chemin, std::string_view octets);

// Writes the bytes to `chemin` + ".tmp" and flushes them to the disk, then
// renames that file over `chemin` and flushes the folder: after a power cut
// `chemin` holds the old bytes or the new ones. A failing write, flush or
// close returns the system's text and leaves `chemin` as it was.
Resultat<void> ecrire_par_renommage(const std::filesystem::path& chemin, std::string_view contenu,
                                    Acces acces = Acces::commun);

// The same with the bytes given piece by piece: `produire` hands each piece
// to the function it receives.
using Morceau = std::function<void(std::string_view)>;
Resultat<void> ecrire_par_renommage(const std::filesystem::path& chemin,
                                    const std::function<void(const Morceau&)>& produire,
                                    Acces acces = Acces::commun);

// Flushes the folder's entries (a rename done in it) to the disk; best effort.
void synchroniser_dossier(const std::filesystem::path& dossier);

// Gives the downloaded program `fichier` the permissions of `modele`, then
// flushes its bytes to the disk; refused when it is no regular file with one
// name. The system's text of the failing step.
Resultat<void> preparer_executable(const std::filesystem::path& fichier,
                                   const std::filesystem::path& modele);

// Gives the file `fichier` the second name `autre` by a hard link, or, where
// the file system refuses links, by a copy of its bytes and permissions
// (copier_par_renommage). The system's text of the failing step.
Resultat<void> garder_sous(const std::filesystem::path& fichier,
                           const std::filesystem::path& autre);

}  // namespace vornal::plateforme

namespace vornal::plateforme {

// Bytes available to the caller on the volume holding the folder (quotas and
// reserved blocks honoured); none when the system cannot tell.
std::optional<std::uint64_t> espace_libre(const std::filesystem::path& dossier);

}  // namespace vornal::plateforme
