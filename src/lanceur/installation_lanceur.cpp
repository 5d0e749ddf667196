#include "lanceur/installation_lanceur.hpp"

#include <vector>

#include "plateforme/chemins.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/raccourcis.hpp"

namespace vornal {

namespace fs = std::filesystem;

namespace {

bool meme_fichier(const fs::path& a, const fs::path& b) {
  std::error_code ea, eb;
  const fs::path ra = fs::canonical(a, ea), rb = fs::canonical(b, eb);
  return !ea && !eb && ra == rb;
}

}  // namespace

Resultat<void> installer_lanceur(const fs::path& dossier) {
  const auto executable = plateforme::chemin_executable();
  if (!executable) return Echec(executable.error());
  const fs::path copie = dossier / plateforme::nom_copie_lanceur;

  if (!meme_fichier(*executable, copie)) {
    std::error_code erreur;
    fs::copy_file(*executable, copie, fs::copy_options::overwrite_existing, erreur);
    if (erreur) return Echec("copie du launcher : " + texte_erreur_systeme(erreur));
  }

  std::vector<std::string> erreurs;
  std::vector<fs::path> dossiers;
  if (auto bureau = plateforme::dossier_bureau()) dossiers.push_back(*bureau);
  if (auto applications = plateforme::dossier_applications()) {
    std::error_code erreur;
    fs::create_directories(*applications, erreur);
    dossiers.push_back(*applications);
  }
  for (const fs::path& d : dossiers) {
    auto ecrit = plateforme::ecrire_raccourci(d / plateforme::nom_raccourci, copie, plateforme::texte_chemin(dossier),
                                              "Vornal");
    if (!ecrit) erreurs.push_back(ecrit.error().texte);
  }
  if (erreurs.empty()) return {};
  std::string texte = "raccourcis : ";
  for (std::size_t i = 0; i < erreurs.size(); ++i) texte += (i ? ", " : "") + erreurs[i];
  return Echec(texte);
}

}  // namespace vornal
