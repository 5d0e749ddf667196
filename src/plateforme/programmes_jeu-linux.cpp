/*
 * Builds the paths of the interpreter and the game client under the install folder, in the Linux
 * layout, with no file extensions.
 */
#include "plateforme/programmes_jeu.hpp"

namespace vornal::plateforme {

std::filesystem::path chemin_interpreteur(const std::filesystem::path& dossier) {
  return dossier / "python" / "bin" / "python3";
}

std::filesystem::path chemin_client_jeu(const std::filesystem::path& dossier) {
  return dossier / "jeu" / "client";
}

}  // namespace vornal::plateforme
