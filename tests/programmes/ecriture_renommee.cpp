// Writes its second argument to the file named by its first, as the launcher
// writes its records; with `--copie SOURCE CIBLE TEMPORAIRE`, copies SOURCE
// over CIBLE through TEMPORAIRE, as it brings a file onto another volume.
// Exits 1 when that fails.

#include <string_view>

#include "plateforme/copie.hpp"
#include "plateforme/fichiers.hpp"

int main(int argc, char** argv) {
  if (argc == 5 && std::string_view(argv[1]) == "--copie")
    return vornal::plateforme::copier_par_renommage(argv[2], argv[3], argv[4]) ? 0 : 1;
  if (argc != 3) return 2;
  return vornal::plateforme::ecrire_par_renommage(argv[1], argv[2]) ? 0 : 1;
}
