/*
 * Names the kinds of planted file and creates one at a path: a link to an outside file (symbolic,
 * dangling or hard) or a FIFO.
 */
#include "outils/plantes.hpp"

#include <sys/stat.h>

namespace vornal::test {

namespace fs = std::filesystem;

const char* nom_plante(Plante plante) {
  switch (plante) {
    case Plante::lien:
      return "lien";
    case Plante::lien_pendant:
      return "lien_pendant";
    case Plante::lien_dur:
      return "lien_dur";
    case Plante::fifo:
      return "fifo";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

fs::path cible_pendante(const fs::path& dehors) {
  fs::path cible = dehors;
  // The suffix goes onto the whole name: /x/jeu.bin becomes /x/jeu.bin.absent.
  cible += ".absent";
  return cible;
}

bool planter(Plante plante, const fs::path& chemin, const fs::path& dehors) {
  std::error_code erreur;
  switch (plante) {
    case Plante::lien:
      fs::create_symlink(dehors, chemin, erreur);
      break;
    case Plante::lien_pendant:
      fs::create_symlink(cible_pendante(dehors), chemin, erreur);
      break;
    case Plante::lien_dur:
      fs::create_hard_link(dehors, chemin, erreur);
      break;
    case Plante::fifo:
      // mkfifo reports through errno, not the error code, so this case returns directly and
      // ignores dehors.
      return ::mkfifo(chemin.c_str(), 0644) == 0;
  }
  return !erreur;
}

}  // namespace vornal::test
