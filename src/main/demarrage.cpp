// The program's entry: the headless test installation when the arguments ask
// for it, else the windowed launcher.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/version.hpp"
#include "main/demarrage_fenetre.hpp"
#include "main/ligne_commande.hpp"
#include "maj/remplacement_lanceur.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  if (vornal::version_demandee(arguments)) {
    std::printf("%s\n", vornal::version_lanceur);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (const auto code = vornal::essai_demande(arguments)) return *code;
  vornal::demarrer_fenetre(
      argc, argv, [](std::filesystem::path ancien) { vornal::supprimer_ancien_lanceur(ancien); });
}
