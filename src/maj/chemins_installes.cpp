#include "maj/chemins_installes.hpp"

#include <algorithm>
#include <array>

namespace vornal {

namespace {

constexpr std::array<std::string_view, 3> dossiers_geres{"jeu", "python", "serveur"};
constexpr std::array<std::string_view, 2> lieux_proteges{"serveur/saves/", "serveur/logs/"};

bool commence_sans_casse(std::string_view texte, std::string_view prefixe) {
  if (texte.size() < prefixe.size()) return false;
  return std::equal(prefixe.begin(), prefixe.end(), texte.begin(), [](char a, char b) {
    const auto bas = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return bas(a) == bas(b);
  });
}

// The path as the manifest gives it; a NUL in its JSON form, so that the
// text stays printable in the log.
std::string cite(std::string_view chemin) {
  std::string texte;
  for (char c : chemin) {
    if (c == '\0') {
      texte += "\\u0000";
    } else {
      texte += c;
    }
  }
  return texte;
}

}  // namespace

// The game server's saves and logs are the player's, whatever the letter
// case, since on Windows "Saves" is the same folder.
bool sous_lieu_protege(std::string_view chemin) {
  for (std::string_view lieu : lieux_proteges) {
    if (commence_sans_casse(chemin, lieu)) return true;
  }
  return false;
}

bool chemin_accepte(std::string_view chemin) {
  if (chemin.empty()) return false;
  // A NUL would cut the file name short of the path the record keys.
  if (chemin.find('\0') != std::string_view::npos) return false;
  if (chemin.find('\\') != std::string_view::npos || chemin.find(':') != std::string_view::npos)
    return false;
  if (chemin.front() == '/') return false;
  const std::string_view premier = chemin.substr(0, chemin.find('/'));
  if (std::find(dossiers_geres.begin(), dossiers_geres.end(), premier) == dossiers_geres.end())
    return false;
  if (sous_lieu_protege(chemin)) return false;
  std::size_t debut = 0;
  while (true) {
    const std::size_t fin = chemin.find('/', debut);
    const std::string_view composant =
        chemin.substr(debut, fin == std::string_view::npos ? fin : fin - debut);
    if (composant.empty() || composant == "." || composant == "..") return false;
    if (fin == std::string_view::npos) return true;
    debut = fin + 1;
  }
}

Resultat<void> verifier_chemin(std::string_view chemin) {
  if (!chemin_accepte(chemin)) return Echec("chemin refuse dans le manifeste : " + cite(chemin));
  return {};
}

Resultat<std::filesystem::path> chemin_installe(const std::filesystem::path& dossier,
                                                std::string_view chemin) {
  if (auto accepte = verifier_chemin(chemin); !accepte) return Echec(std::move(accepte.error()));
  // Joined as one text: its components are plain names, so this is what
  // appending them one by one gives, without parsing the path again each time.
  using Chemin = std::filesystem::path;
  Chemin::string_type joint = dossier.native();
  if (dossier.has_filename()) joint.push_back(Chemin::preferred_separator);
  const std::size_t debut = joint.size();
  joint += Chemin(chemin).native();
  std::replace(joint.begin() + static_cast<std::ptrdiff_t>(debut), joint.end(),
               static_cast<Chemin::value_type>('/'), Chemin::preferred_separator);
  return Chemin(std::move(joint));
}

Resultat<void> verifier_empreinte(std::string_view texte) {
  const bool valide = texte.size() == 64 && std::all_of(texte.begin(), texte.end(), [](char c) {
                        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                      });
  if (!valide) return Echec("empreinte invalide dans le manifeste : " + std::string(texte));
  return {};
}

}  // namespace vornal
