#pragma once
// The record of installed files, lanceur/etat.json in the install folder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/empreinte_compacte.hpp"
#include "base/resultat.hpp"
#include "json/lecture.hpp"
#include "maj/liste_chemins.hpp"

namespace vornal {

struct Indexe {
  std::uint64_t taille = 0;
  std::uint64_t modif = 0;   // milliseconds since 1970, as modif_fichier gives it
  EmpreinteCompacte sha256;  // a record has one per file: no allocation of its own

  bool operator==(const Indexe&) const = default;
};

struct EtatLocal {
  std::uint32_t build = 0;
  std::string patch;
  std::unordered_map<std::string, Indexe> fichiers;
  ListeChemins chemins;

  bool operator==(const EtatLocal&) const = default;
};

// The record of the folder, or the empty record when missing or invalid,
// with the entries added since it was written (lanceur/etat.ajouts) over it.
EtatLocal lire_etat_local(const std::filesystem::path& dossier);

// Writes through etat.json.tmp and a rename, streamed out without a tree,
// then drops the added entries it now holds; the bytes written, or the
// system's text.
Resultat<std::uint64_t> ecrire_etat_local(const std::filesystem::path& dossier,
                                          const EtatLocal& etat);

// Adds entries to the record without rewriting it: one line each at the end
// of lanceur/etat.ajouts, on the disk when it returns (a stop loses at most
// the line being written, whose file is then checked again). The bytes
// written, or the system's text.
Resultat<std::uint64_t> ajouter_etat_local(
    const std::filesystem::path& dossier,
    const std::vector<std::pair<std::string_view, Indexe>>& ajouts);

// Whether entries were added since the record was last written.
bool ajouts_en_attente(const std::filesystem::path& dossier);

// A file's last-write time in milliseconds since 1970 (0 for earlier times or
// when it cannot be read).
std::uint64_t modif_fichier(const std::filesystem::path& chemin);

}  // namespace vornal

namespace vornal::json {

template <>
struct Description<Indexe> {
  static constexpr std::string_view nom = "Indexe";
  static constexpr auto champs =
      std::tuple{requis("taille", &Indexe::taille), requis("modif", &Indexe::modif),
                 requis("sha256", &Indexe::sha256)};
};

template <>
struct Description<EtatLocal> {
  static constexpr std::string_view nom = "EtatLocal";
  static constexpr auto champs = std::tuple{
      requis("build", &EtatLocal::build), facultatif("patch", &EtatLocal::patch),
      facultatif("fichiers", &EtatLocal::fichiers), facultatif("chemins", &EtatLocal::chemins)};
};

}  // namespace vornal::json
