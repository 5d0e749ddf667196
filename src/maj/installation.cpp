#include "maj/installation.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <thread>
#include <unordered_set>

#include "lanceur/journal.hpp"
#include "maj/chemins_installes.hpp"
#include "maj/classement.hpp"
#include "maj/client_maj.hpp"
#include "maj/decimales.hpp"
#include "maj/degagement.hpp"
#include "maj/index_chemins.hpp"
#include "maj/objets_gardes.hpp"
#include "maj/partiels.hpp"
#include "maj/telechargement.hpp"
#include "plateforme/chemins.hpp"
#include "plateforme/copie.hpp"
#include "plateforme/fichiers.hpp"

namespace vornal {

namespace fs = std::filesystem;
using Horloge = std::chrono::steady_clock;

namespace {

constexpr std::uint64_t marge_espace = 314'572'800;

std::uint64_t somme_tailles(const std::vector<Fichier>& fichiers) {
  std::uint64_t total = 0;
  for (const Fichier& f : fichiers) total += f.taille;
  return total;
}

// One ticker thread for the length of a phase; `terminer` waits for the
// report that follows the stop.
class Suivi {
 public:
  Suivi(const RappelProgression& rappel, std::string phase, std::uint64_t total,
        std::uint32_t fichiers_total, const Compteurs& compteurs,
        std::chrono::milliseconds intervalle)
      : fil_([&rappel, phase = std::move(phase), total, fichiers_total, &compteurs,
              intervalle](std::stop_token arret) {
          suivre_progression(rappel, phase, total, fichiers_total, compteurs, arret, intervalle);
        }) {}
  void terminer() {
    fil_.request_stop();
    if (fil_.joinable()) fil_.join();
  }
  ~Suivi() { terminer(); }

 private:
  std::jthread fil_;
};

// Free space before downloading; the message when it falls short. Only the
// bytes still to fetch are needed: what the reusable partial files hold is
// on the disk already.
std::optional<std::string> verifier_espace(const fs::path& dossier, std::uint64_t a_recevoir,
                                           const ParametresMaj& parametres) {
  fs::path lieu = dossier;
  for (;;) {
    std::error_code ec;
    (void)fs::status(lieu, ec);
    if (!ec) break;
    fs::path parent = lieu.parent_path();
    if (parent.empty() || parent == lieu) return std::nullopt;
    lieu = std::move(parent);
  }
  const auto libre = parametres.espace_libre ? parametres.espace_libre(lieu) : std::nullopt;
  if (!libre) return std::nullopt;
  const std::uint64_t besoin = a_recevoir > std::numeric_limits<std::uint64_t>::max() - marge_espace
                                   ? std::numeric_limits<std::uint64_t>::max()
                                   : a_recevoir + marge_espace;
  if (*libre >= besoin) return std::nullopt;
  return message_espace_disque(static_cast<double>(besoin) / 1e9,
                               static_cast<double>(*libre) / 1e9);
}

// Errors that mean the file is held by a program; any other is the
// system's own text (a denied access is not an open game).
bool erreur_occupe(const std::error_code& ec) {
  return ec == std::errc::device_or_resource_busy || ec == std::errc::text_file_busy;
}

std::string message_occupe(const fs::path& cible) {
  return plateforme::texte_chemin(cible.filename()) + " est utilise (le jeu est-il ouvert ?)";
}

std::string message_dossier_du_joueur(const fs::path& cible) {
  return "le dossier " + plateforme::texte_chemin(cible) +
         " est a la place d'un fichier du jeu et contient des fichiers que le lanceur n'a pas "
         "places : il n'y touche pas, deplace-les pour continuer";
}

// The complete partial file becomes the target: renamed, or, when the target
// lies on another volume, copied beside it, flushed, renamed there and then
// removed. The copy's last-write time when it was copied (a rename keeps the
// partial's).
Resultat<std::optional<std::uint64_t>> amener(const fs::path& partiel, const fs::path& cible) {
  std::error_code ec;
  fs::rename(partiel, cible, ec);
  if (!ec) return std::nullopt;
  if (ec != std::errc::cross_device_link) return Echec(texte_erreur_systeme(ec));
  // One name per target, so that a copy cut short by a kill is replaced by
  // the next run's.
  const fs::path temporaire =
      cible.parent_path() / ("." + cible.filename().native() + ".vornal-copie");
  if (auto copie = plateforme::copier_par_renommage(partiel, cible, temporaire); !copie)
    return Echec(std::move(copie.error()));
  fs::remove(partiel,
             ec);  // a partial left is complete and only costs its space until the next run
  return plateforme::modif_fichier(cible).value_or(0);
}

// Moves a complete partial file over the target. `du_joueur`: a folder there
// holds the player's files.
Resultat<std::optional<std::uint64_t>> mettre_en_place(const fs::path& partiel,
                                                       const fs::path& cible, bool du_joueur) {
  std::error_code ec;
  fs::create_directories(cible.parent_path(), ec);
  if (ec) return Echec(texte_erreur_systeme(ec));
  const auto statut = fs::symlink_status(cible, ec);
  if (!ec && fs::exists(statut)) {
    // Deleted as a file: a folder in the way is refused like a locked file,
    // unless it is the player's.
    if (fs::is_directory(statut))
      return Echec(du_joueur ? message_dossier_du_joueur(cible) : message_occupe(cible));
    if (!fs::remove(cible, ec) || ec) {
      if (!ec || erreur_occupe(ec)) return Echec(message_occupe(cible));
      return Echec(texte_erreur_systeme(ec));
    }
  }
  return amener(partiel, cible);
}

// The placing of one installation, on the downloads' writing thread. In a
// folder it already placed a file in, a file is renamed straight over its
// target; only a failed rename goes the whole way (clearing what is in the
// way, creating, checking, replacing, copying onto another volume). A rename
// keeps the file's time, so the partial file's `modif` is the target's; a
// copy gives its own.
class Placement {
 public:
  Placement(const fs::path& dossier, const IndexChemins& propres, ObjetsGardes& gardes)
      : dossier_(dossier), propres_(propres), gardes_(gardes) {}

  Resultat<std::uint64_t> placer(const fs::path& partiel, const std::string& chemin,
                                 const fs::path& cible, std::uint64_t modif) {
    const auto barre = chemin.rfind('/');
    std::string parent = barre == std::string::npos ? std::string() : chemin.substr(0, barre);
    if (prets_.contains(parent)) {
      std::error_code ec;
      fs::rename(partiel, cible, ec);
      if (!ec) return modif;
    }
    const bool du_joueur = degager_place(dossier_, chemin, propres_, gardes_);
    auto place = mettre_en_place(partiel, cible, du_joueur);
    if (!place) return Echec(std::move(place.error()));
    prets_.insert(std::move(parent));
    return place->value_or(modif);
  }

 private:
  const fs::path& dossier_;
  const IndexChemins& propres_;
  ObjetsGardes& gardes_;
  std::unordered_set<std::string> prets_;  // parents of the files placed, "" for the top
};

// The download phase; the first failure, or nothing.
class PhaseTelechargement {
 public:
  PhaseTelechargement(const fs::path& dossier, EtatLocal& etat, std::atomic<bool>& annulation,
                      const ParametresMaj& parametres,
                      const std::unordered_set<std::string_view>& listes)
      : dossier_(dossier),
        etat_(etat),
        annulation_(annulation),
        parametres_(parametres),
        propres_(chemins_du_lanceur(etat)),
        gardes_(dossier, listes) {}

  // `laisses` looked at the download folder for `liste`.
  std::optional<Erreur> executer(const std::vector<Fichier>& liste,
                                 const fs::path& dossier_partiels, PartielsLaisses& laisses,
                                 Compteurs& compteurs, Horloge::time_point derniere_ecriture) {
    derniere_ecriture_ = derniere_ecriture;
    const ClientMaj client = client_maj();
    Placement placement(dossier_, propres_,
                        gardes_);  // used by the writing thread until `pilote` ends
    Telechargements pilote(client, compteurs.octets_faits, annulation_, parametres_,
                           &compteurs.octets_repris);
    std::size_t suivant = 0;
    const std::size_t max = std::max<std::size_t>(1, parametres_.transferts_max);
    while (suivant < liste.size() || pilote.actif()) {
      while (pilote.en_cours() < max && suivant < liste.size()) {
        const Fichier& f = liste[suivant];
        const auto cible = chemin_installe(dossier_, f.chemin);
        if (!cible) {
          compteurs.fichiers_faits.fetch_add(1);
          conclure(f, Echec(cible.error()));
        } else {
          const bool sans_partiel = !laisses.reprendre(suivant);
          auto chemin_partiel = partiel(dossier_partiels, f, suivant);
          auto placer = [&placement, &f, chemin_partiel, cible = *cible](std::uint64_t modif) {
            return placement.placer(chemin_partiel, f.chemin, cible, modif);
          };
          pilote.ajouter(suivant, {f.sha256, std::move(chemin_partiel), f.taille, sans_partiel,
                                   std::move(placer)});
        }
        ++suivant;
      }
      for (auto& [id, fin] : pilote.avancer(ecriture_due_)) {
        compteurs.fichiers_faits.fetch_add(1);
        conclure(liste[id], std::move(fin));
      }
      if (ecriture_due_ && Horloge::now() >= *ecriture_due_) ecrire();
    }
    if (non_inscrits_ > 0) ecrire();
    if (annules_ > 0) journaliser("transferts annules : " + std::to_string(annules_));
    return premiere_erreur_;
  }

 private:
  static fs::path partiel(const fs::path& dossier_partiels, const Fichier& f, std::size_t n) {
    return chemin_partiel(dossier_partiels, f.sha256, n);
  }

  void conclure(const Fichier& f, Resultat<std::uint64_t> fin) {
    if (fin) {
      etat_.fichiers[f.chemin] = Indexe{f.taille, *fin, f.sha256};
      ++non_inscrits_;
      // Many small files must not rewrite the record quadratically. A file
      // left out of the record costs a re-hash of it on the next run, so the
      // record waits until what it would save is worth a rewrite, and then
      // keeps a gap of a few times the cost of the last one.
      a_risque_ += f.taille + cout_fichier;
      if (a_risque_ < octets_derniere_ecriture_) return;
      const auto prochaine =
          derniere_ecriture_ +
          std::max<Horloge::duration>(parametres_.intervalle_etat, duree_derniere_ecriture_ * 4);
      if (Horloge::now() >= prochaine) {
        ecrire();
      } else if (!ecriture_due_) {
        ecriture_due_ = prochaine;
      }
      return;
    }
    Erreur& e = fin.error();
    // A failure in a large game cancels every entry still queued: one line
    // a file would push the cause out of the log and its rotated copy.
    if (e.genre == Erreur::Genre::annule) {
      ++annules_;
    } else {
      journaliser("echec " + valeur_journal(f.chemin) + " : " + valeur_journal(e.texte));
    }
    if (!premiere_erreur_) {
      // A cancel names no file: the caller tells the player it will resume.
      if (e.genre != Erreur::Genre::annule) e.texte = f.chemin + " : " + e.texte;
      premiere_erreur_ = std::move(e);
    }
    annulation_.store(true);
  }

  // A failed write is carried by the next one.
  void ecrire() {
    const auto debut = Horloge::now();
    const auto octets = ecrire_etat_local(dossier_, etat_);
    derniere_ecriture_ = Horloge::now();
    duree_derniere_ecriture_ = derniere_ecriture_ - debut;
    if (octets) octets_derniere_ecriture_ = *octets;
    ecriture_due_.reset();
    a_risque_ = 0;
    non_inscrits_ = 0;
  }

  // What one more file costs to check again, besides its bytes.
  static constexpr std::uint64_t cout_fichier = 256;

  const fs::path& dossier_;
  EtatLocal& etat_;
  std::atomic<bool>& annulation_;
  const ParametresMaj& parametres_;
  // What the record held at the start; the entries added since are the new
  // version's, which it keeps anyway.
  IndexChemins propres_;
  ObjetsGardes gardes_;
  std::optional<Erreur> premiere_erreur_;
  Horloge::time_point derniere_ecriture_{};
  Horloge::duration duree_derniere_ecriture_{};
  std::uint64_t octets_derniere_ecriture_ = 0;
  std::uint64_t a_risque_ = 0;    // bytes of the files done since, plus cout_fichier each
  std::size_t non_inscrits_ = 0;  // files done since
  std::size_t annules_ = 0;       // transfers ended by the cancel flag
  std::optional<Horloge::time_point> ecriture_due_;
};

Resultat<EtatLocal> installer(const fs::path& dossier, const Manifeste& manifeste,
                              std::atomic<bool>& annulation, bool reparer,
                              const RappelProgression& rappel, const ParametresMaj& parametres) {
  EtatLocal etat = lire_etat_local(dossier);
  // Whether the record on disk may differ from the one the run ends with.
  bool change = false;
  Classement classement = classer_fichiers(dossier, manifeste.fichiers, etat.fichiers, reparer);
  std::vector<Fichier> a_telecharger = std::move(classement.a_telecharger);
  Horloge::time_point derniere_ecriture{};
  // The same list as the last installation's: nothing to remove.
  const bool meme_liste =
      std::ranges::equal(etat.chemins, manifeste.fichiers, {}, {}, &Fichier::chemin);
  // Views of the manifest's own paths, which outlive it; made only when a
  // download or a removal needs them.
  std::unordered_set<std::string_view> nouveaux;
  const auto vues = [&]() -> const std::unordered_set<std::string_view>& {
    if (nouveaux.empty() && !manifeste.fichiers.empty()) {
      nouveaux.reserve(manifeste.fichiers.size());
      for (const Fichier& f : manifeste.fichiers) nouveaux.insert(f.chemin);
    }
    return nouveaux;
  };

  if (!classement.a_verifier.empty()) {
    Compteurs compteurs;
    const std::uint64_t total = somme_tailles(classement.a_verifier);
    const auto nombre = static_cast<std::uint32_t>(classement.a_verifier.size());
    Resultat<Verification> verification = Echec(std::string());
    {
      Suivi suivi(rappel, "verification", total, nombre, compteurs,
                  parametres.intervalle_progression);
      try {
        verification =
            verifier_fichiers(dossier, std::move(classement.a_verifier), annulation, compteurs);
      } catch (const std::exception& e) {
        verification = Echec(std::string("verification interrompue : ") + e.what());
      }
      suivi.terminer();
    }
    if (!verification) return Echec(verification.error());
    change = true;
    for (auto& [chemin, indexe] : verification->verifies) etat.fichiers[chemin] = std::move(indexe);
    for (Fichier& f : verification->a_telecharger) a_telecharger.push_back(std::move(f));
    if (auto ecrit = ecrire_etat_local(dossier, etat); !ecrit) return Echec(ecrit.error());
    derniere_ecriture = Horloge::now();
  }

  if (!a_telecharger.empty()) {
    change = true;
    const std::uint64_t total = somme_tailles(a_telecharger);
    const fs::path dossier_partiels = dossier / "lanceur" / "telechargements";
    // Largest first, so the long transfers start at once and the slots stay
    // busy. Sorted before the space check: the positions in this order tell
    // which partial files the transfers will resume.
    std::stable_sort(a_telecharger.begin(), a_telecharger.end(),
                     [](const Fichier& a, const Fichier& b) { return a.taille > b.taille; });
    PartielsLaisses laisses(dossier_partiels, a_telecharger);
    if (auto manque = verifier_espace(dossier, total - laisses.octets_repris(), parametres))
      return Echec(*manque);
    journaliser("telechargement de " + std::to_string(a_telecharger.size()) + " fichiers (" +
                std::to_string(total) + " octets)");
    std::error_code ec;
    fs::create_directories(dossier_partiels, ec);
    if (ec) return Echec(texte_erreur_systeme(ec));
    Compteurs compteurs;
    std::optional<Erreur> erreur;
    {
      Suivi suivi(rappel, "telechargement", total, static_cast<std::uint32_t>(a_telecharger.size()),
                  compteurs, parametres.intervalle_progression);
      PhaseTelechargement phase(dossier, etat, annulation, parametres, vues());
      erreur =
          phase.executer(a_telecharger, dossier_partiels, laisses, compteurs, derniere_ecriture);
      suivi.terminer();
    }
    if (erreur) return Echec(*erreur);
    fs::remove_all(dossier_partiels, ec);
  }

  // Files the launcher placed that the new version no longer lists (the last
  // complete installation's, and those a run cut short brought), unless the
  // same object is one it keeps (another spelling of a kept path where letter
  // case is ignored). An up-to-date game has none and builds no set for them.
  const auto connus = std::ranges::count_if(
      manifeste.fichiers, [&](const Fichier& f) { return etat.fichiers.contains(f.chemin); });
  const bool etrangers = etat.fichiers.size() > static_cast<std::size_t>(connus);
  if (!meme_liste || etrangers) {
    const auto& gardes_chemins = vues();
    std::vector<std::string> abandonnes;
    for (const auto& [chemin, indexe] : etat.fichiers)
      if (!gardes_chemins.contains(chemin)) abandonnes.push_back(chemin);
    for (const std::string_view vue : etat.chemins) {
      if (gardes_chemins.contains(vue)) continue;
      std::string ancien(vue);
      if (!etat.fichiers.contains(ancien)) abandonnes.push_back(std::move(ancien));
    }
    ObjetsGardes gardes(dossier, gardes_chemins);
    for (const std::string& ancien : abandonnes) {
      if (const auto chemin = chemin_installe(dossier, ancien)) {
        const auto a = plateforme::attributs(*chemin);
        std::error_code ec;
        if (a && a->genre != plateforme::Attributs::Genre::dossier && !gardes.garde(ancien, *a))
          fs::remove(*chemin, ec);
      }
      etat.fichiers.erase(ancien);
    }
  }

  change = change || !meme_liste || etrangers || etat.build != manifeste.build ||
           etat.patch != manifeste.patch;
  if (change) {
    etat.chemins.clear();
    etat.chemins.reserve(manifeste.fichiers.size());
    for (const Fichier& f : manifeste.fichiers) etat.chemins.push_back(f.chemin);
    etat.build = manifeste.build;
    etat.patch = manifeste.patch;
  }
  // An up-to-date game leaves its record as it is: rewriting and flushing it
  // costs as much as the rest of the run on a large game.
  std::error_code absent;
  if (change || !fs::exists(dossier / "lanceur" / "etat.json", absent)) {
    if (auto ecrit = ecrire_etat_local(dossier, etat); !ecrit) return Echec(ecrit.error());
  }
  journaliser("version " + std::to_string(manifeste.build) + " installee dans " +
              valeur_journal(plateforme::texte_chemin(dossier)));
  return etat;
}

}  // namespace

std::string message_espace_disque(double il_faut_go, double il_reste_go) {
  return "Espace disque insuffisant : il faut " + decimales(il_faut_go, 1) + " Go, il reste " +
         decimales(il_reste_go, 1) + " Go.";
}

Resultat<EtatLocal> installer_fichiers(const fs::path& dossier, const Manifeste& manifeste,
                                       std::atomic<bool>& annulation, bool reparer,
                                       const RappelProgression& rappel,
                                       const ParametresMaj& parametres) {
  // Nothing may escape as an exception: a thread that cannot start or memory
  // that runs out ends the run with a text.
  try {
    return installer(dossier, manifeste, annulation, reparer, rappel, parametres);
  } catch (const std::exception& e) {
    return Echec(std::string("installation interrompue : ") + e.what());
  }
}

}  // namespace vornal
