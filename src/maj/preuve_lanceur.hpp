#pragma once
// Proof that a launcher file runs here and is the version it is said to be:
// started with "--version", it must end at once, with code 0, printing that
// version. The self-update proves the downloaded file before the swap, the
// publishing tool the file it is given.

#include <chrono>
#include <filesystem>
#include <string_view>

#include "base/resultat.hpp"

namespace vornal {

// Success, or why the file is not that launcher (proper French, without the
// caller's context): it cannot be executed, does not end within `delai`
// (kind `delai`: the machine may only be slow), fails, or prints another
// version.
Resultat<void> prouver_lanceur(const std::filesystem::path& programme, std::string_view version,
                               std::chrono::milliseconds delai);

}  // namespace vornal
