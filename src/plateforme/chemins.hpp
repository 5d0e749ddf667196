#pragma once
// Path rules that differ between platforms.

#include <filesystem>
#include <string>
#include <string_view>

namespace vornal::plateforme {

// The path as UTF-8 text, each invalid byte sequence replaced by U+FFFD.
std::string texte_chemin(const std::filesystem::path& chemin);

// Whether the text names a full path on this platform (here: begins with "/").
bool chemin_absolu(std::string_view texte);

// Separator used when joining components.
inline constexpr char separateur = '/';

}  // namespace vornal::plateforme
