#pragma once
// What a test plants where the launcher keeps a working file of its own: a
// link to a file elsewhere (symbolic, dangling or hard) or a FIFO.

#include <filesystem>

namespace vornal::test {

enum class Plante { lien, lien_pendant, lien_dur, fifo };

// Those that reach an existing file outside, and the FIFO.
inline constexpr Plante plantes_dehors[] = {Plante::lien, Plante::lien_dur, Plante::fifo};

const char* nom_plante(Plante plante);

// Where a dangling link planted for `dehors` points (nothing must appear there).
std::filesystem::path cible_pendante(const std::filesystem::path& dehors);

// Plants at `chemin`, a link reaching `dehors`; false when the system refuses.
bool planter(Plante plante, const std::filesystem::path& chemin,
             const std::filesystem::path& dehors);

}  // namespace vornal::test
