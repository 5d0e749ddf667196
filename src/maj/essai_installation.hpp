#pragma once
// The headless test installation: one run of the install engine from the
// command line, reported in <dossier>/lanceur/essai.txt, ending with 0 or 1.

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "base/resultat.hpp"
#include "maj/parametres_maj.hpp"
#include "maj/progression.hpp"

namespace vornal {

// Appends the text and a line feed, creating the file; failures are ignored.
void ajouter_ligne(const std::filesystem::path& fichier, std::string_view texte);

// What the progress callback shares: the report and the time of its last
// progress line.
struct RapportEssai {
  std::filesystem::path fichier;
  std::mutex mutex;
  std::chrono::steady_clock::time_point derniere_ligne;
};

// A progress line when 2 s have passed since the last one or the phase's
// bytes are all done: "{phase} {fait}/{total} octets, {n}/{total} fichiers, {x.y} Mo/s".
void essai_progression(RapportEssai& rapport, const Progression& p);

// Folder check, manifest, engine; the success text
// "version {} installee : {} fichiers en {} s" or the first error.
Resultat<std::string> essai_deroulement(const std::filesystem::path& dossier, bool reparer,
                                        const RappelProgression& rappel,
                                        const ParametresMaj& parametres = {});

// The whole run with its report; the exit code.
int essai_installation(const std::filesystem::path& dossier, bool reparer,
                       const ParametresMaj& parametres = {});

}  // namespace vornal
