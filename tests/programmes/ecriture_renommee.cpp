// Writes its second argument to the file named by its first, as the launcher
// writes its records; exits 1 when that fails.

#include "plateforme/fichiers.hpp"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  return vornal::plateforme::ecrire_par_renommage(argv[1], argv[2]) ? 0 : 1;
}
