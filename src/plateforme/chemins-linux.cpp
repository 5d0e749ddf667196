/*
 * Linux path text: the native bytes turned into valid UTF-8, and an absolute path recognised by
 * its leading slash.
 */
#include "base/texte_utf8.hpp"
#include "plateforme/chemins.hpp"

namespace vornal::plateforme {

std::string texte_chemin(const std::filesystem::path& chemin) {
  return remplacer_utf8_invalide(chemin.native());
}

bool chemin_absolu(std::string_view texte) { return !texte.empty() && texte.front() == '/'; }

}  // namespace vornal::plateforme
