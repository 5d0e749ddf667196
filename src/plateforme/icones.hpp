#pragma once
// Icon files (.ico) read at one size.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace vornal::plateforme {

// A square image, one 0xAARRGGBB value per pixel (not premultiplied), rows
// from the top.
struct ImageIcone {
  int cote = 0;
  std::vector<std::uint32_t> pixels;
};

// The file's entry of that size (else the nearest larger one, else the
// largest), scaled to `cote` when its size differs; none when the file
// cannot be read or decoded.
std::optional<ImageIcone> charger_icone(const std::filesystem::path& fichier, int cote);

}  // namespace vornal::plateforme
