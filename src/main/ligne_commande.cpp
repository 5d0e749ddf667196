#include "main/ligne_commande.hpp"

#include <algorithm>

#include "maj/essai_installation.hpp"

namespace vornal {

bool option_reparer(const std::vector<std::string>& arguments) {
  return std::find(arguments.begin(), arguments.end(), "--reparer") != arguments.end();
}

bool version_demandee(const std::vector<std::string>& arguments) {
  return arguments.size() >= 2 && arguments[1] == "--version";
}

std::optional<int> essai_demande(const std::vector<std::string>& arguments) {
  if (arguments.size() < 3 || arguments[1] != "--essai-installation") return std::nullopt;
  // Entry 2 is the folder as given, even "--reparer"; the folder check judges it.
  return essai_installation(std::filesystem::path(arguments[2]), option_reparer(arguments));
}

}  // namespace vornal
