// A launcher reduced to what a crash leaves behind: starts the game server
// of the folder in its argument as a launch does (bound to this process,
// from a thread that ends at once), records it, writes "pret" beside the
// server, then waits to be killed.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "jeu/serveur_local.hpp"
#include "plateforme/processus.hpp"
#include "plateforme/programmes_jeu.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  namespace fs = std::filesystem;
  using namespace vornal;
  const fs::path dossier = argv[1];
  plateforme::rendre_executable(plateforme::chemin_interpreteur(dossier));
  std::optional<plateforme::Processus> serveur;
  std::thread([&] {
    auto p = plateforme::Processus::demarrer({plateforme::chemin_interpreteur(dossier),
                                              {"-u", "main.py"},
                                              dossier / "serveur",
                                              {},
                                              {},
                                              true,
                                              true});
    if (p) serveur = std::move(*p);
  }).join();
  if (!serveur) return 3;
  noter_serveur_local(dossier, serveur->identifiant());
  std::ofstream(dossier / "serveur" / "pret.tmp") << serveur->identifiant() << "\n";
  fs::rename(dossier / "serveur" / "pret.tmp", dossier / "serveur" / "pret");
  for (;;) ::pause();
}
