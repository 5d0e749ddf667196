// vornal-publier: makes the signing key pair and publishes a game folder as
// an update depot.

#include <charconv>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cles.hpp"
#include "depot.hpp"

namespace {

// Printed after every misuse message, which exits with status 2.
constexpr const char* usage =
    "usage :\n"
    "  vornal-publier cle <fichier_secret> <fichier_public>\n"
    "  vornal-publier publier <dossier_jeu> <depot> --cle <secret> --build N [--patch P] [--publie TEXTE]\n"
    "                 [--lanceur FICHIER --version-lanceur V] [--notes notes.json] [--comptes URL]\n";

// A failure of the work itself exits with 1 and a misuse with 2, so a caller can tell them apart.
int echouer(const std::string& message) {
  std::cerr << "vornal-publier : " << message << '\n';
  return 1;
}

int mal_employe(const std::string& message) {
  std::cerr << "vornal-publier : " << message << '\n' << usage;
  return 2;
}

// Every argument starting with -- takes the next argument as its value, whatever it looks like;
// all others are positional. --build is kept as text and converted only after the loop.
int publier(const std::vector<std::string_view>& arguments) {
  using namespace vornal::publier;
  Publication p;
  std::vector<std::string_view> positionnels;
  std::string cle, build;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view a = arguments[i];
    if (!a.starts_with("--")) {
      positionnels.push_back(a);
      continue;
    }
    // An option given as the last argument has no value and is a misuse rather than being ignored.
    if (i + 1 >= arguments.size()) return mal_employe("valeur manquante apres " + std::string(a));
    const std::string valeur(arguments[++i]);
    if (a == "--cle") cle = valeur;
    else if (a == "--build") build = valeur;
    else if (a == "--patch") p.patch = valeur;
    else if (a == "--publie") p.publie = valeur;
    else if (a == "--lanceur") p.lanceur = valeur;
    else if (a == "--version-lanceur") p.version_lanceur = valeur;
    else if (a == "--notes") p.notes = valeur;
    else if (a == "--comptes") p.comptes = valeur;
    else return mal_employe("option inconnue " + std::string(a));
  }
  if (positionnels.size() != 2) return mal_employe("il faut le dossier du jeu et le depot");
  if (cle.empty()) return mal_employe("--cle manquant");
  // from_chars into a 32-bit unsigned refuses a sign, spaces, trailing text and overflow: "12"
  // gives 12, "12a" stops before the end, "4294967296" reports result_out_of_range.
  const auto [fin, erreur] = std::from_chars(build.data(), build.data() + build.size(), p.build);
  if (build.empty() || erreur != std::errc{} || fin != build.data() + build.size()) {
    return mal_employe("--build attend un entier de 0 a 4294967295");
  }
  // Both or neither: a launcher without its version, or a version without a launcher, is refused.
  if (p.lanceur.has_value() != !p.version_lanceur.empty()) {
    return mal_employe("--lanceur et --version-lanceur vont ensemble");
  }
  p.dossier_jeu = positionnels[0];
  p.depot = positionnels[1];

  // The secret key lives only in this scope; CleSecrete's destructor zeroes it on every return.
  CleSecrete secrete;
  if (auto lue = lire_cle_secrete(cle, secrete); !lue) return echouer(lue.error().texte);
  const auto bilan = vornal::publier::publier(p, secrete);
  if (!bilan) return echouer(bilan.error().texte);
  std::cout << "build " << p.build << " publie : " << bilan->fichiers << " fichiers, " << bilan->octets
            << " octets, " << bilan->nouveaux << " nouveaux objets\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Views of the arguments after the program name; argv outlives them all.
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (arguments.empty()) return mal_employe("commande manquante");
  if (arguments[0] == "cle") {
    if (arguments.size() != 3) return mal_employe("cle attend deux fichiers");
    if (auto cree = vornal::publier::creer_paire(arguments[1], arguments[2]); !cree) return echouer(cree.error().texte);
    return 0;
  }
  // Everything after the word publier goes to the option parser.
  if (arguments[0] == "publier") return publier({arguments.begin() + 1, arguments.end()});
  return mal_employe("commande inconnue " + std::string(arguments[0]));
}
