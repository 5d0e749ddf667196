/*
 * Keeps the installed-file record as a whole JSON file, etat.json, plus a log, etat.ajouts, that
 * holds one JSON Ajout per line. Reading loads etat.json, or an empty record, then replays each
 * complete log line over it, so a later line for a path replaces an earlier entry. Writing the
 * whole record goes through a rename and then deletes the log, whose entries the record now holds.
 * Appending adds lines without touching etat.json. The log must be removed only after the new
 * etat.json is in place, or its entries would be lost.
 */
#include "maj/etat_local.hpp"

#include "base/fichiers_texte.hpp"
#include "json/ecriture.hpp"
#include "plateforme/fichiers.hpp"

namespace vornal {

namespace {

// One line of etat.ajouts.
struct Ajout {
  std::string chemin;
  std::uint64_t taille = 0;
  std::uint64_t modif = 0;
  EmpreinteCompacte sha256;
};

}  // namespace

}  // namespace vornal

namespace vornal::json {

template <>
struct Description<Ajout> {
  static constexpr std::string_view nom = "Ajout";
  static constexpr auto champs =
      std::tuple{requis("chemin", &Ajout::chemin), requis("taille", &Ajout::taille),
                 requis("modif", &Ajout::modif), requis("sha256", &Ajout::sha256)};
};

}  // namespace vornal::json

namespace vornal {

namespace fs = std::filesystem;

namespace {

// No entry of ours is that long: such a line is skipped, not held.
constexpr std::size_t ligne_max = 1 << 20;

fs::path chemin_ajouts(const fs::path& dossier) { return dossier / "lanceur" / "etat.ajouts"; }

void appliquer(std::string_view ligne, EtatLocal& etat) {
  auto ajout = json::lire_document<Ajout>(ligne);
  // A damaged line only costs its file a re-hash.
  if (!ajout) return;
  // insert_or_assign lets a later line for a path override both earlier lines and the etat.json
  // entry.
  etat.fichiers.insert_or_assign(std::move(ajout->chemin),
                                 Indexe{ajout->taille, ajout->modif, std::move(ajout->sha256)});
}

// The added lines in order, each over what came before; a last line without
// its line feed was cut short by a stop and is left out.
void relire_ajouts(const fs::path& chemin, EtatLocal& etat) {
  LectureParMorceaux lecture(chemin);
  if (!lecture.ouverte()) return;
  std::string ligne;
  bool trop_longue = false;
  for (std::string_view morceau = lecture.suivant(); !morceau.empty();
       morceau = lecture.suivant()) {
    for (;;) {
      const auto fin = morceau.find('\n');
      const std::string_view debut = morceau.substr(0, fin);
      // Once a line passes ligne_max it stops accumulating, but the scan still runs to its line
      // feed, so the next line starts clean. A 2 MiB line is dropped whole this way.
      trop_longue = trop_longue || ligne.size() + debut.size() > ligne_max;
      if (!trop_longue) ligne.append(debut);
      if (fin == std::string_view::npos) break;
      // Only lines ended by a line feed reach appliquer. Text after the last line feed stays in
      // `ligne` and is discarded when the function returns.
      if (!trop_longue) appliquer(ligne, etat);
      ligne.clear();
      trop_longue = false;
      morceau.remove_prefix(fin + 1);
    }
  }
}

}  // namespace

EtatLocal lire_etat_local(const fs::path& dossier) {
  // A missing or unparsable etat.json yields a default record (build 0, no files), which the log
  // lines then fill.
  auto lu = json::lire_fichier<EtatLocal>(dossier / "lanceur" / "etat.json");
  EtatLocal etat = lu ? std::move(*lu) : EtatLocal{};
  relire_ajouts(chemin_ajouts(dossier), etat);
  return etat;
}

Resultat<std::uint64_t> ecrire_etat_local(const fs::path& dossier, const EtatLocal& etat) {
  const fs::path lanceur = dossier / "lanceur";
  std::error_code erreur;
  fs::create_directories(lanceur, erreur);
  if (erreur) return Echec(texte_erreur_systeme(erreur));
  std::uint64_t octets = 0;
  auto ecrit = plateforme::ecrire_par_renommage(lanceur / "etat.json",
                                                [&](const plateforme::Morceau& ecrire) {
                                                  json::Flux flux([&](std::string_view morceau) {
                                                    // Bytes are counted as they stream out, so the size
                                                    // is known without building the whole text.
                                                    octets += morceau.size();
                                                    ecrire(morceau);
                                                  });
                                                  json::ecrire_json(flux, etat);
                                                  flux.vider();
                                                });
  if (!ecrit) return Echec(std::move(ecrit.error()));
  // Left in place, the lines would only repeat what the record now holds.
  fs::remove(chemin_ajouts(dossier), erreur);
  if (erreur) return Echec(texte_erreur_systeme(erreur));
  return octets;
}

Resultat<std::uint64_t> ajouter_etat_local(
    const fs::path& dossier, const std::vector<std::pair<std::string_view, Indexe>>& ajouts) {
  std::error_code erreur;
  fs::create_directories(dossier / "lanceur", erreur);
  if (erreur) return Echec(texte_erreur_systeme(erreur));
  // All lines are built in memory for one durable append. Each line ends with a line feed, which
  // relire_ajouts requires before it accepts the line.
  std::string lignes;
  json::Flux flux([&lignes](std::string_view morceau) { lignes.append(morceau); });
  for (const auto& [chemin, indexe] : ajouts) {
    json::ecrire_json(flux, Ajout{std::string(chemin), indexe.taille, indexe.modif, indexe.sha256});
    flux.brut("\n");
  }
  flux.vider();
  if (auto ecrit = plateforme::ajouter_durablement(chemin_ajouts(dossier), lignes); !ecrit)
    return Echec(std::move(ecrit.error()));
  return lignes.size();
}

bool ajouts_en_attente(const fs::path& dossier) {
  std::error_code erreur;
  // symlink_status sees a link named etat.ajouts without following it. Any error reads as absent.
  return fs::exists(fs::symlink_status(chemin_ajouts(dossier), erreur));
}

std::uint64_t modif_fichier(const fs::path& chemin) {
  return plateforme::modif_fichier(chemin).value_or(0);
}

}  // namespace vornal
