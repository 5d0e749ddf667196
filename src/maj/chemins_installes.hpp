#pragma once
// The only way a manifest path becomes a file path, and the digest form check.

#include <filesystem>
#include <string_view>

#include "base/resultat.hpp"

namespace vornal {

// "chemin refuse dans le manifeste : {}" for a path outside jeu/, python/,
// serveur/ or under the game server's saves and logs.
Resultat<std::filesystem::path> chemin_installe(const std::filesystem::path& dossier,
                                                std::string_view chemin);

// Whether chemin_installe takes the path; its refusal, without building it.
bool chemin_accepte(std::string_view chemin);
Resultat<void> verifier_chemin(std::string_view chemin);

// Whether a path in manifest form lies under serveur/saves/ or serveur/logs/
// (letter case ignored).
bool sous_lieu_protege(std::string_view chemin);

// "empreinte invalide dans le manifeste : {}" unless 64 lower-case hex digits.
Resultat<void> verifier_empreinte(std::string_view texte);

}  // namespace vornal
