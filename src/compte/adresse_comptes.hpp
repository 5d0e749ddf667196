#pragma once
// Where the accounts service is, if anywhere: the environment, the manifest's
// proposal (remembered in the settings), or the remembered address.

#include <optional>
#include <string>

namespace vornal {

std::optional<std::string> resoudre_api_comptes(const std::optional<std::string>& proposition);

}  // namespace vornal
