/*
 * Declares the plain records of a published manifest and, for each one, a JSON description pairing
 * every key with its member and marking it `requis` or `facultatif`. A manifest carries a format
 * number, a build, a list of files (path, size, compact SHA-256), an optional launcher, release
 * notes made of sections, blocks and points, and optional account settings. Reading a document
 * into `Manifeste` follows these descriptions down through the nested records.
 */
#pragma once
// The records of the published manifest.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/empreinte_compacte.hpp"
#include "json/lecture.hpp"

namespace vornal {

struct Fichier {
  std::string chemin;
  std::uint64_t taille = 0;
  // Its hex form is checked on reading by `verifier_fichiers` unless `hexadecimale()` already
  // holds.
  EmpreinteCompacte sha256;  // a large game lists one per file: no allocation of its own
};

struct Lanceur {
  std::string version;
  std::uint64_t taille = 0;
  // Kept as text, unlike `Fichier::sha256`, and checked with `verifier_empreinte` when present.
  std::string sha256;
};

struct Bloc {
  std::string titre;
  std::vector<std::string> points;
};

struct Section {
  std::string titre;
  std::string citation;
  std::vector<Bloc> blocs;
};

struct Note {
  std::uint32_t build = 0;
  std::string patch;
  std::string date;
  std::string titre;
  std::string resume;
  std::vector<Section> sections;
  std::vector<std::string> points;
};

struct InfosComptes {
  std::string api;
};

struct Manifeste {
  // `controler_manifeste` accepts only format 1 and refuses any other value as a release too
  // recent for this launcher.
  std::uint32_t format = 0;
  std::uint32_t build = 0;
  std::string patch;
  std::string publie;
  // Each path must pass `verifier_chemin` and no path may appear twice, since a duplicate would be
  // written with two contents in turn.
  std::vector<Fichier> fichiers;
  // Absent when the key is missing, so callers must test it before use.
  std::optional<Lanceur> lanceur;
  std::vector<Note> notes;
  std::optional<InfosComptes> comptes;
};

}  // namespace vornal

namespace vornal::json {

template <>
struct Description<Fichier> {
  static constexpr std::string_view nom = "Fichier";
  // All three keys are required, so a file entry lacking any of them makes the document
  // unreadable.
  static constexpr auto champs =
      std::tuple{requis("chemin", &Fichier::chemin), requis("taille", &Fichier::taille),
                 requis("sha256", &Fichier::sha256)};
};

template <>
struct Description<Lanceur> {
  static constexpr std::string_view nom = "Lanceur";
  static constexpr auto champs =
      std::tuple{requis("version", &Lanceur::version), requis("taille", &Lanceur::taille),
                 requis("sha256", &Lanceur::sha256)};
};

template <>
struct Description<Bloc> {
  static constexpr std::string_view nom = "Bloc";
  static constexpr auto champs =
      std::tuple{facultatif("titre", &Bloc::titre), facultatif("points", &Bloc::points)};
};

template <>
struct Description<Section> {
  static constexpr std::string_view nom = "Section";
  static constexpr auto champs =
      std::tuple{facultatif("titre", &Section::titre), facultatif("citation", &Section::citation),
                 facultatif("blocs", &Section::blocs)};
};

template <>
struct Description<Note> {
  static constexpr std::string_view nom = "Note";
  // Only `build` is required in a note; every text and list may be left out.
  static constexpr auto champs =
      std::tuple{requis("build", &Note::build),       facultatif("patch", &Note::patch),
                 facultatif("date", &Note::date),     facultatif("titre", &Note::titre),
                 facultatif("resume", &Note::resume), facultatif("sections", &Note::sections),
                 facultatif("points", &Note::points)};
};

template <>
struct Description<InfosComptes> {
  static constexpr std::string_view nom = "InfosComptes";
  static constexpr auto champs = std::tuple{requis("api", &InfosComptes::api)};
};

template <>
struct Description<Manifeste> {
  static constexpr std::string_view nom = "Manifeste";
  // `format`, `build` and `fichiers` are required; the two optional records map onto std::optional
  // members.
  static constexpr auto champs = std::tuple{
      requis("format", &Manifeste::format),     requis("build", &Manifeste::build),
      facultatif("patch", &Manifeste::patch),   facultatif("publie", &Manifeste::publie),
      requis("fichiers", &Manifeste::fichiers), facultatif("lanceur", &Manifeste::lanceur),
      facultatif("notes", &Manifeste::notes),   facultatif("comptes", &Manifeste::comptes)};
};

}  // namespace vornal::json
