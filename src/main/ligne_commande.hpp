#pragma once
// The program's arguments: the headless test installation is chosen here.

#include <optional>
#include <string>
#include <vector>

namespace vornal {

// Whether any argument, the program path included, is exactly "--reparer".
bool option_reparer(const std::vector<std::string>& arguments);

// Whether entry 1 is exactly "--version": the program then prints its version
// and ends at once, touching nothing (the self-update runs a downloaded
// launcher so before it takes this one's place).
bool version_demandee(const std::vector<std::string>& arguments);

// With "--essai-installation F" as entries 1 and 2, runs the headless test
// installation into F and gives its exit code; none for the windowed start.
std::optional<int> essai_demande(const std::vector<std::string>& arguments);

}  // namespace vornal
