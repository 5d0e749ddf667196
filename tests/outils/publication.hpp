#pragma once
// Publishing a manifest into a test depot, signed with the test key pair of
// tests/cles (the build the tests run is configured with its public half).

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "outils/depot.hpp"

namespace vornal::test {

// Writes canal/stable/manifeste.json (the text as given) and its signature.
void publier_manifeste(const std::filesystem::path& depot, const std::string& manifeste_json);

// A manifest of format 1 for the build, listing the files (path, content);
// every content is stored as an object of the depot. `extra` keys are added
// to the top-level object (lanceur, comptes, notes…).
nlohmann::ordered_json publier_jeu(
    const std::filesystem::path& depot, std::uint32_t build,
    const std::vector<std::pair<std::string, std::string>>& fichiers,
    const nlohmann::ordered_json& extra = nlohmann::ordered_json::object());

}  // namespace vornal::test
