/*
 * Keeps a copy of the running launcher in the install folder and points desktop and
 * applications-menu shortcuts at it. copie_a_jour checks whether the copy is the running
 * executable itself or holds the same bytes. installer_lanceur copies only when the two are not
 * the same file, then writes one shortcut per folder found and joins every shortcut failure into
 * one message.
 */
#include "lanceur/installation_lanceur.hpp"

#include <string_view>
#include <utility>
#include <vector>

#include "base/fichiers_texte.hpp"
#include "plateforme/chemins.hpp"
#include "plateforme/copie.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/raccourcis.hpp"

namespace vornal {

namespace fs = std::filesystem;

namespace {

// False unless both paths resolve, so a missing copy counts as a different file.
bool meme_fichier(const fs::path& a, const fs::path& b) {
  std::error_code ea, eb;
  const fs::path ra = fs::canonical(a, ea), rb = fs::canonical(b, eb);
  return !ea && !eb && ra == rb;
}

// Sizes are compared first, so files of different lengths are never read. The result is also false
// when either file cannot be sized or opened.
bool memes_octets(const fs::path& a, const fs::path& b) {
  std::error_code ea, eb;
  const auto taille_a = fs::file_size(a, ea), taille_b = fs::file_size(b, eb);
  if (ea || eb || taille_a != taille_b) return false;
  LectureParMorceaux lecture_a(a), lecture_b(b);
  if (!lecture_a.ouverte() || !lecture_b.ouverte()) return false;
  for (;;) {
    const std::string_view morceau_a = lecture_a.suivant(), morceau_b = lecture_b.suivant();
    if (morceau_a != morceau_b) return false;
    // Both readers ended on the same round: equal only if neither stopped on a read error.
    if (morceau_a.empty()) return !lecture_a.echouee() && !lecture_b.echouee();
  }
}

}  // namespace

bool copie_a_jour(const fs::path& dossier) {
  const auto executable = plateforme::chemin_executable();
  if (!executable) return true;  // nothing to copy from: installer_lanceur would only fail
  const fs::path copie = dossier / plateforme::nom_copie_lanceur;
  return meme_fichier(*executable, copie) || memes_octets(*executable, copie);
}

Resultat<void> installer_lanceur(const fs::path& dossier, RaccourcisEcrits* ecrits) {
  const auto executable = plateforme::chemin_executable();
  if (!executable) return Echec(executable.error());
  const fs::path copie = dossier / plateforme::nom_copie_lanceur;

  // The temporary file is the copy's own path with ".tmp" appended, so it sits beside the copy.
  if (!meme_fichier(*executable, copie)) {
    fs::path temporaire = copie;
    temporaire += ".tmp";
    if (auto copiee = plateforme::copier_par_renommage(*executable, copie, temporaire); !copiee)
      return Echec("copie du launcher : " + copiee.error().texte);
  }

  std::vector<std::string> erreurs;
  RaccourcisEcrits faits;
  // Each folder found is paired with the flag its shortcut sets. A desktop or applications folder
  // that is not known adds no pair, so its flag stays false.
  std::vector<std::pair<fs::path, bool*>> dossiers;
  if (auto bureau = plateforme::dossier_bureau()) dossiers.emplace_back(*bureau, &faits.bureau);
  if (auto applications = plateforme::dossier_applications()) {
    std::error_code erreur;
    // The error is ignored here: if the folder still cannot be made, the shortcut write fails and
    // that error is reported.
    fs::create_directories(*applications, erreur);
    dossiers.emplace_back(*applications, &faits.menu);
  }
  for (const auto& [d, fait] : dossiers) {
    auto ecrit = plateforme::ecrire_raccourci(d / plateforme::nom_raccourci, copie,
                                              plateforme::texte_chemin(dossier), "Vornal");
    if (!ecrit) erreurs.push_back(ecrit.error().texte);
    *fait = ecrit.has_value();
  }
  // Given back even when some shortcut failed, so the caller knows which ones exist.
  if (ecrits) *ecrits = faits;
  if (erreurs.empty()) return {};
  std::string texte = "raccourcis : ";
  // Two failures A and B give "raccourcis : A, B".
  for (std::size_t i = 0; i < erreurs.size(); ++i) texte += (i ? ", " : "") + erreurs[i];
  return Echec(texte);
}

}  // namespace vornal
