#pragma once
// The program's arguments: the headless test installation is chosen here.

#include <optional>
#include <string>
#include <vector>

namespace vornal {

// Whether any argument, the program path included, is exactly "--reparer".
bool option_reparer(const std::vector<std::string>& arguments);

// With "--essai-installation F" as entries 1 and 2, runs the headless test
// installation into F and gives its exit code; none for the windowed start.
std::optional<int> essai_demande(const std::vector<std::string>& arguments);

}  // namespace vornal
