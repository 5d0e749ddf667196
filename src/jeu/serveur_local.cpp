#include "jeu/serveur_local.hpp"

#include <optional>

#include "base/fichiers_texte.hpp"
#include "json/ecriture.hpp"
#include "json/lecture.hpp"
#include "lanceur/journal.hpp"
#include "plateforme/connexion.hpp"
#include "plateforme/fichiers.hpp"

namespace vornal {

namespace fs = std::filesystem;
using plateforme::IdentiteProcessus;

namespace {

// A server survives the launcher that started it only when that launcher
// ended without stopping it; the launcher's own identity tells whether it did.
struct FicheServeur {
  std::uint64_t pid = 0;
  std::uint64_t debut = 0;
  std::uint64_t groupe = 0;
  std::uint64_t lanceur = 0;
  std::uint64_t debut_lanceur = 0;
};

}  // namespace
}  // namespace vornal

namespace vornal::json {
template <>
struct Description<FicheServeur> {
  static constexpr std::string_view nom = "FicheServeur";
  static constexpr auto champs =
      std::tuple{requis("pid", &FicheServeur::pid), requis("debut", &FicheServeur::debut),
                 requis("groupe", &FicheServeur::groupe), requis("lanceur", &FicheServeur::lanceur),
                 requis("debut_lanceur", &FicheServeur::debut_lanceur)};
};
}  // namespace vornal::json

namespace vornal {
namespace {

// The grace a server gets to end on its own before it is killed.
constexpr std::chrono::seconds grace_arret(3);

std::optional<FicheServeur> lire_fiche(const fs::path& dossier_jeu) {
  const auto texte = lire_tout(fiche_serveur_local(dossier_jeu));
  if (!texte) return std::nullopt;
  auto fiche = json::lire_document<FicheServeur>(*texte);
  if (!fiche) return std::nullopt;
  return *fiche;
}

bool meme_processus(const std::optional<IdentiteProcessus>& vu, std::uint64_t pid,
                    std::uint64_t debut) {
  return vu && static_cast<std::uint64_t>(vu->pid) == pid && vu->debut == debut;
}

}  // namespace

bool serveur_local_repond(std::chrono::milliseconds delai) {
  return plateforme::connexion_locale_etablie(port_serveur_local, delai);
}

bool serveur_local_present() { return serveur_local_repond(std::chrono::milliseconds(300)); }

fs::path fiche_serveur_local(const fs::path& dossier_jeu) {
  return dossier_jeu / "lanceur" / "serveur_local.json";
}

void noter_serveur_local(const fs::path& dossier_jeu, int pid_serveur) {
  const auto serveur = plateforme::identite_processus(pid_serveur);
  const auto lanceur = plateforme::identite_processus(plateforme::ce_processus());
  if (!serveur || !lanceur) return;
  const FicheServeur fiche{static_cast<std::uint64_t>(serveur->pid), serveur->debut,
                           static_cast<std::uint64_t>(serveur->groupe),
                           static_cast<std::uint64_t>(lanceur->pid), lanceur->debut};
  std::error_code ignore;
  fs::create_directories(dossier_jeu / "lanceur", ignore);
  (void)plateforme::ecrire_par_renommage(fiche_serveur_local(dossier_jeu),
                                         json::texte_compact(json::vers_json(fiche)));
}

void oublier_serveur_local(const fs::path& dossier_jeu) {
  std::error_code ignore;
  fs::remove(fiche_serveur_local(dossier_jeu), ignore);
}

void arreter_serveur_orphelin(const fs::path& dossier_jeu, const fs::path& python) {
  const auto fiche = lire_fiche(dossier_jeu);
  if (!fiche) return;
  // A launcher still running (of another data folder) owns its game.
  if (meme_processus(plateforme::identite_processus(static_cast<int>(fiche->lanceur)),
                     fiche->lanceur, fiche->debut_lanceur))
    return;
  const int pid = static_cast<int>(fiche->pid);
  const auto vu = plateforme::identite_processus(pid);
  // Another process given the same identifier since, or one that no longer
  // leads the group it was started in or runs something else, is not ours.
  if (!meme_processus(vu, fiche->pid, fiche->debut) || vu->groupe != pid ||
      static_cast<std::uint64_t>(vu->groupe) != fiche->groupe ||
      !plateforme::execute_programme(pid, python)) {
    oublier_serveur_local(dossier_jeu);
    return;
  }
  if (!plateforme::arreter_groupe(vu->groupe, grace_arret)) return;
  journaliser("serveur local orphelin arrete (processus " + std::to_string(pid) + ")");
  oublier_serveur_local(dossier_jeu);
}

}  // namespace vornal
