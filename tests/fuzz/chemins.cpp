// A manifest path turned into an install path. What is accepted must be a
// plain relative path of named components under jeu/, python/ or serveur/,
// outside the server's saves and logs, and must come out as appending its
// components one by one gives. The digest check is fuzzed on the same bytes.

#include <algorithm>
#include <filesystem>
#include <string>

#include "faute.hpp"
#include "maj/chemins_installes.hpp"

using namespace vornal;
namespace fs = std::filesystem;

namespace {

std::string minuscules(std::string_view texte) {
  std::string bas(texte);
  for (char& c : bas) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return bas;
}

void juger_chemin(std::string_view chemin) {
  const fs::path dossier = "/jeux/Vornal";
  const auto installe = chemin_installe(dossier, chemin);
  if (!installe) {
    if (!installe.error().texte.starts_with("chemin refuse dans le manifeste : "))
      fuzz::faute("refus d'un chemin sans son texte", installe.error().texte);
    return;
  }
  const std::string texte(chemin);
  if (texte.find('\0') != std::string::npos || texte.find('\\') != std::string::npos ||
      texte.find(':') != std::string::npos)
    fuzz::faute("chemin accepte avec NUL, \\ ou :", texte);
  const std::string bas = minuscules(texte);
  if (bas.starts_with("serveur/saves/") || bas.starts_with("serveur/logs/"))
    fuzz::faute("chemin accepte sous les sauvegardes ou les journaux du serveur", texte);
  fs::path attendu = dossier;
  std::size_t debut = 0;
  bool premier = true;
  while (true) {
    const std::size_t fin = texte.find('/', debut);
    const std::string composant = texte.substr(debut, fin == std::string::npos ? fin : fin - debut);
    if (composant.empty() || composant == "." || composant == "..")
      fuzz::faute("chemin accepte avec un composant vide, . ou ..", texte);
    if (premier && composant != "jeu" && composant != "python" && composant != "serveur")
      fuzz::faute("chemin accepte hors de jeu/, python/ et serveur/", texte);
    premier = false;
    attendu /= composant;
    if (fin == std::string::npos) break;
    debut = fin + 1;
  }
  if (*installe != attendu)
    fuzz::faute("chemin installe autre que ses composants", installe->native());
  if (installe->lexically_normal() != *installe)
    fuzz::faute("chemin installe non normal", installe->native());
}

void verifier_hexa(std::string_view texte) {
  const bool attendu = texte.size() == 64 && std::all_of(texte.begin(), texte.end(), [](char c) {
                         return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                       });
  if (verifier_empreinte(texte).has_value() != attendu)
    fuzz::faute("empreinte jugee a tort", std::string(texte));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  const std::string_view octets = fuzz::octets(donnees, taille);
  juger_chemin(octets);
  verifier_hexa(octets);
  return 0;
}
