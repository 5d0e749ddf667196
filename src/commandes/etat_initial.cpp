/*
 * Builds the snapshot the page shows at start from three sources: the stored settings, the game
 * folder's local state and save, and the shared flags. `construire_etat_initial` reads them, and
 * `etat_initial_vers_json` serializes the result through the `Description` specialization. The
 * player's name comes from the local server's save, read with a lookup that keeps the last of any
 * repeated key.
 */
#include "commandes/etat_initial.hpp"

#include "base/fichiers_texte.hpp"
#include "base/version.hpp"
#include "json/ecriture.hpp"
#include "lanceur/dossier_jeu.hpp"
#include "lanceur/reglages.hpp"
#include "maj/etat_local.hpp"

namespace vornal::json {

// Lists each field of `EtatInitial` as required, so every key appears even when its value is
// empty, zero or absent.
template <>
struct Description<EtatInitial> {
  static constexpr std::string_view nom = "EtatInitial";
  static constexpr auto champs =
      std::tuple{requis("version_lanceur", &EtatInitial::version_lanceur),
                 requis("dossier", &EtatInitial::dossier),
                 requis("dossier_defaut", &EtatInitial::dossier_defaut),
                 requis("installe", &EtatInitial::installe),
                 requis("build_local", &EtatInitial::build_local),
                 requis("patch_local", &EtatInitial::patch_local),
                 requis("notes_vues", &EtatInitial::notes_vues),
                 requis("joueur", &EtatInitial::joueur),
                 requis("en_jeu", &EtatInitial::en_jeu),
                 requis("installation_en_cours", &EtatInitial::installation_en_cours)};
};

}  // namespace vornal::json

namespace vornal {

namespace fs = std::filesystem;

namespace {

// The last occurrence of a key, as a free JSON value reads repeated keys.
const json::Noeud* membre(const json::Noeud& objet, std::string_view cle) {
  if (objet.genre != json::Noeud::Genre::objet) return nullptr;
  // Walks backwards so the last match wins: with size 3, k takes 2, 1 and then 0, and an empty
  // object never enters the loop.
  for (std::size_t k = objet.cles.size(); k-- > 0;)
    if (objet.cles[k] == cle) return &objet.elements[k];
  return nullptr;
}

// The player's name in the local game: roles[0].name of the server's save.
std::optional<std::string> lire_joueur(const fs::path& dossier) {
  const auto contenu = lire_tout(dossier / "serveur" / "saves" / "compte_local_player.json");
  if (!contenu) return std::nullopt;
  const auto racine = json::analyser(*contenu);
  if (!racine) return std::nullopt;
  const json::Noeud* roles = membre(*racine, "roles");
  // A missing, non-array or empty `roles` gives no name, as does a first role without a text
  // `name`.
  if (!roles || roles->genre != json::Noeud::Genre::tableau || roles->elements.empty())
    return std::nullopt;
  const json::Noeud* nom = membre(roles->elements.front(), "name");
  if (!nom || nom->genre != json::Noeud::Genre::texte) return std::nullopt;
  return nom->texte;
}

}  // namespace

EtatInitial construire_etat_initial(const Partage& partage) {
  const Reglages reglages = lire_reglages();
  EtatInitial etat;
  EtatLocal local;
  if (reglages.dossier) {
    local = lire_etat_local(*reglages.dossier);
    // A folder counts as installed only if a build is recorded and `jeu/client` exists.
    // `symlink_status` makes a link count even if its target is gone. On an error the status is
    // unknown, so `installe` stays false.
    if (local.build != 0) {
      std::error_code erreur;
      etat.installe =
          fs::exists(fs::symlink_status(fs::path(*reglages.dossier) / "jeu" / "client", erreur));
    }
  }
  etat.version_lanceur = version_lanceur;
  etat.dossier = reglages.dossier;
  etat.dossier_defaut = dossier_par_defaut();
  // When not installed, `build_local` stays 0 and `patch_local` empty, even if the local state
  // recorded values.
  if (etat.installe) {
    etat.build_local = local.build;
    etat.patch_local = local.patch;
  }
  etat.notes_vues = reglages.notes_vues;
  // Read whenever a folder is set, whether or not the game counts as installed.
  if (reglages.dossier) etat.joueur = lire_joueur(*reglages.dossier);
  etat.en_jeu = partage.en_jeu->load();
  etat.installation_en_cours = partage.installation_en_cours.load();
  return etat;
}

std::string etat_initial_vers_json(const EtatInitial& etat) {
  return json::texte_compact(json::vers_json(etat));
}

}  // namespace vornal
