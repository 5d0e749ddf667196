// The program's entry: the headless test installation when the arguments ask
// for it, else the windowed launcher.
#include <iostream>
#include <string>
#include <vector>

#include "main/ligne_commande.hpp"

namespace {

// The windowed start comes with the window shell.
int demarrer_fenetre(const std::vector<std::string>&) {
  std::cerr << "lanceur Vornal : la fenetre n'est pas encore construite\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  if (const auto code = vornal::essai_demande(arguments)) return *code;
  return demarrer_fenetre(arguments);
}
