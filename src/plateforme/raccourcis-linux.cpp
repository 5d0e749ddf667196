// Desktop entries (freedesktop.org Desktop Entry format).

#include <fstream>

#include "plateforme/chemins.hpp"
#include "plateforme/fichiers.hpp"
#include "plateforme/raccourcis.hpp"

namespace vornal::plateforme {

namespace fs = std::filesystem;

namespace {

// The escapes of a string value; a leading blank would otherwise be dropped.
std::string valeur(std::string_view texte) {
  std::string sortie;
  for (std::size_t i = 0; i < texte.size(); ++i) {
    const char c = texte[i];
    switch (c) {
      case '\\':
        sortie += "\\\\";
        break;
      case '\n':
        sortie += "\\n";
        break;
      case '\t':
        sortie += "\\t";
        break;
      case '\r':
        sortie += "\\r";
        break;
      case ' ':
        sortie += i == 0 ? "\\s" : " ";
        break;
      default:
        sortie += c;
    }
  }
  return sortie;
}

// One argument of Exec, always quoted; string escapes apply on top.
std::string argument_exec(std::string_view texte) {
  std::string sortie = "\"";
  for (const char c : texte) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') sortie += '\\';
    if (c == '%') sortie += '%';
    sortie += c;
  }
  sortie += '"';
  return valeur(sortie);
}

}  // namespace

Resultat<void> ecrire_raccourci(const fs::path& fichier, const fs::path& cible,
                                std::string_view dossier_travail, std::string_view nom) {
  std::error_code erreur;
  const fs::path absolue = fs::canonical(cible, erreur);
  if (erreur) return Echec(texte_chemin(cible) + " : " + texte_erreur_systeme(erreur));

  const std::string contenu = "[Desktop Entry]\nType=Application\nName=" + valeur(nom) +
                              "\nComment=" + valeur(nom) +
                              "\nExec=" + argument_exec(absolue.native()) +
                              "\nPath=" + valeur(dossier_travail) + "\nTerminal=false\n";
  if (auto ecrit = ecrire_par_renommage(fichier, contenu); !ecrit)
    return Echec(texte_chemin(fichier) + " : " + ecrit.error().texte);
  // Desktops start an entry from the desktop folder only when it is executable.
  fs::permissions(fichier, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::add, erreur);
  return {};
}

}  // namespace vornal::plateforme
