#pragma once
// The data folder and the settings record reglages.json.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "base/resultat.hpp"
#include "json/lecture.hpp"
#include "lanceur/dossier_donnees.hpp"

namespace vornal {

struct Reglages {
  std::optional<std::string> dossier;
  std::uint32_t notes_vues = 0;
  std::optional<std::string> api_comptes;
};

// The record from reglages.json, or the defaults when it is missing or
// invalid, or when the data folder is within another user's reach.
Reglages lire_reglages();

// Saves through reglages.json.tmp and a rename, readable by the user alone.
// Most callers ignore the outcome; the reason names no folder.
Resultat<void> enregistrer_reglages(const Reglages& reglages);

// Held by every read-change-save of the settings, innermost of all locks.
std::mutex& verrou_reglages();

// One read-change-save under `verrou_reglages()`: `changer` edits the record
// read and says whether it changed; only a change is saved.
template <class Changer>
Resultat<void> modifier_reglages(Changer&& changer) {
  std::lock_guard verrou(verrou_reglages());
  Reglages reglages = lire_reglages();
  if (!changer(reglages)) return {};
  return enregistrer_reglages(reglages);
}

// The file's exact five-line layout.
std::string texte_reglages(const Reglages& reglages);

}  // namespace vornal

namespace vornal::json {

template <>
struct Description<Reglages> {
  static constexpr std::string_view nom = "Reglages";
  static constexpr auto champs = std::tuple{facultatif("dossier", &Reglages::dossier),
                                            facultatif("notes_vues", &Reglages::notes_vues),
                                            facultatif("api_comptes", &Reglages::api_comptes)};
};

}  // namespace vornal::json
