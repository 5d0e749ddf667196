#include "maj/installation.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <thread>
#include <unordered_set>

#include "lanceur/journal.hpp"
#include "maj/cadence_etat.hpp"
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

std::uint64_t somme_tailles(const ListeFichiers& fichiers) {
  std::uint64_t total = 0;
  for (const Fichier* f : fichiers) total += f->taille;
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
                      const ParametresMaj& parametres, ObjetsGardes::Chemins listes,
                      Horloge::time_point derniere_ecriture)
      : dossier_(dossier),
        etat_(etat),
        annulation_(annulation),
        parametres_(parametres),
        propres_(chemins_du_lanceur(etat)),
        gardes_(dossier, std::move(listes)),
        cadence_(parametres.intervalle_etat, derniere_ecriture) {}

  // `laisses` looked at the download folder for `liste`.
  std::optional<Erreur> executer(const ListeFichiers& liste, const fs::path& dossier_partiels,
                                 PartielsLaisses& laisses, Compteurs& compteurs) {
    // Lines a stopped run added are folded in first: new ones then never
    // follow a line it cut short.
    if (ajouts_en_attente(dossier_)) (void)ecrire_etat_local(dossier_, etat_);
    const ClientMaj client = client_maj();
    Placement placement(dossier_, propres_,
                        gardes_);  // used by the writing thread until `pilote` ends
    Telechargements pilote(client, compteurs.octets_faits, annulation_, parametres_,
                           &compteurs.octets_repris);
    pilote.alimenter(file(liste, dossier_partiels, laisses, compteurs, placement));
    while (pilote.actif()) {
      for (auto& [id, fin] : pilote.avancer(cadence_.echeance())) {
        compteurs.fichiers_faits.fetch_add(1);
        conclure(*liste[id], std::move(fin));
      }
      if (cadence_.due(Horloge::now())) ecrire();
    }
    if (cadence_.non_inscrits() > 0) ecrire();
    if (annules_ > 0) journaliser("transferts annules : " + std::to_string(annules_));
    return premiere_erreur_;
  }

 private:
  // The entries in list order, each with its position; one whose path is
  // refused ends there, without a download.
  FileTelechargements file(const ListeFichiers& liste, const fs::path& dossier_partiels,
                           PartielsLaisses& laisses, Compteurs& compteurs, Placement& placement) {
    return [this, &liste, &dossier_partiels, &laisses, &compteurs, &placement,
            suivant = std::size_t{
                0}]() mutable -> std::optional<std::pair<std::size_t, DemandeTelechargement>> {
      for (; suivant < liste.size(); ++suivant) {
        const Fichier& f = *liste[suivant];
        const auto cible = chemin_installe(dossier_, f.chemin);
        if (!cible) {
          compteurs.fichiers_faits.fetch_add(1);
          conclure(f, Echec(cible.error()));
          continue;
        }
        auto chemin_partiel = partiel(dossier_partiels, f, suivant);
        auto placer = [&placement, &f, chemin_partiel, cible = *cible](std::uint64_t modif) {
          return placement.placer(chemin_partiel, f.chemin, cible, modif);
        };
        const bool sans_partiel = !laisses.reprendre(suivant);
        const std::size_t n = suivant++;
        return std::pair{n, DemandeTelechargement{f.sha256.texte(), std::move(chemin_partiel),
                                                  f.taille, sans_partiel, std::move(placer)}};
      }
      return std::nullopt;
    };
  }

  static fs::path partiel(const fs::path& dossier_partiels, const Fichier& f, std::size_t n) {
    return chemin_partiel(dossier_partiels, f.sha256, n);
  }

  void conclure(const Fichier& f, Resultat<std::uint64_t> fin) {
    if (!fin) return noter_echec(f, std::move(fin.error()));
    Indexe indexe{f.taille, *fin, f.sha256};
    ajouts_.emplace_back(f.chemin, indexe);
    etat_.fichiers[f.chemin] = std::move(indexe);
    if (cadence_.fichier_fait(f.taille, Horloge::now())) ecrire();
  }

  // Every failure raises the cancel flag; the first one is the phase's.
  void noter_echec(const Fichier& f, Erreur e) {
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

  // The files done since the last write, added to the record without
  // rewriting it (the end of the run writes it whole); a failed write is
  // carried by the next one.
  void ecrire() {
    const auto debut = Horloge::now();
    const auto octets = ajouter_etat_local(dossier_, ajouts_);
    if (octets) ajouts_.clear();
    cadence_.ecrit(debut, Horloge::now(),
                   octets ? std::optional<std::uint64_t>(*octets) : std::nullopt);
  }

  const fs::path& dossier_;
  EtatLocal& etat_;
  std::atomic<bool>& annulation_;
  const ParametresMaj& parametres_;
  // What the record held at the start; the entries added since are the new
  // version's, which it keeps anyway.
  IndexChemins propres_;
  ObjetsGardes gardes_;
  CadenceEtat cadence_;
  std::optional<Erreur> premiere_erreur_;
  std::size_t annules_ = 0;  // transfers ended by the cancel flag
  // Views of the manifest's paths, which outlive the phase.
  std::vector<std::pair<std::string_view, Indexe>> ajouts_;
};

// One run of the engine, step by step.
class Installation {
 public:
  Installation(const fs::path& dossier, const Manifeste& manifeste, std::atomic<bool>& annulation,
               const RappelProgression& rappel, const ParametresMaj& parametres)
      : dossier_(dossier),
        manifeste_(manifeste),
        annulation_(annulation),
        rappel_(rappel),
        parametres_(parametres) {}

  Resultat<EtatLocal> executer(bool reparer) {
    Classement classement = lire_et_classer(dossier_, manifeste_.fichiers, reparer, etat_);
    // The same list as the last installation's: nothing to remove.
    meme_liste_ = std::ranges::equal(etat_.chemins, manifeste_.fichiers, {}, {}, &Fichier::chemin);
    a_telecharger_ = std::move(classement.a_telecharger);
    if (!classement.a_verifier.empty()) {
      if (auto fait = verifier(std::move(classement.a_verifier)); !fait) return Echec(fait.error());
    }
    if (!a_telecharger_.empty()) {
      if (auto fait = telecharger(); !fait) return Echec(fait.error());
    }
    retirer_abandonnes();
    if (auto fait = conclure(); !fait) return Echec(fait.error());
    return std::move(etat_);
  }

 private:
  // Views of the manifest's own paths, which outlive it; made only when a
  // download or a removal needs them.
  const std::unordered_set<std::string_view>& nouveaux() {
    if (nouveaux_.empty() && !manifeste_.fichiers.empty()) {
      nouveaux_.reserve(manifeste_.fichiers.size());
      for (const Fichier& f : manifeste_.fichiers) nouveaux_.insert(f.chemin);
    }
    return nouveaux_;
  }

  // The doubtful files re-hashed; what they proved recorded at once.
  Resultat<void> verifier(ListeFichiers a_verifier) {
    Compteurs compteurs;
    const std::uint64_t total = somme_tailles(a_verifier);
    const auto nombre = static_cast<std::uint32_t>(a_verifier.size());
    Resultat<Verification> verification = Echec(std::string());
    {
      Suivi suivi(rappel_, "verification", total, nombre, compteurs,
                  parametres_.intervalle_progression);
      try {
        verification = verifier_fichiers(dossier_, std::move(a_verifier), annulation_, compteurs);
      } catch (const std::exception& e) {
        verification = Echec(std::string("verification interrompue : ") + e.what());
      }
      suivi.terminer();
    }
    if (!verification) return Echec(verification.error());
    change_ = true;
    for (auto& [f, indexe] : verification->verifies) etat_.fichiers[f->chemin] = std::move(indexe);
    a_telecharger_.insert(a_telecharger_.end(), verification->a_telecharger.begin(),
                          verification->a_telecharger.end());
    if (auto ecrit = ecrire_etat_local(dossier_, etat_); !ecrit) return Echec(ecrit.error());
    derniere_ecriture_ = Horloge::now();
    return {};
  }

  Resultat<void> telecharger() {
    change_ = true;
    const std::uint64_t total = somme_tailles(a_telecharger_);
    const fs::path dossier_partiels = dossier_ / "lanceur" / "telechargements";
    // Largest first, so the long transfers start at once and the slots stay
    // busy. Sorted before the space check: the positions in this order tell
    // which partial files the transfers will resume.
    std::stable_sort(a_telecharger_.begin(), a_telecharger_.end(),
                     [](const Fichier* a, const Fichier* b) { return a->taille > b->taille; });
    PartielsLaisses laisses(dossier_partiels, a_telecharger_);
    if (auto manque = verifier_espace(dossier_, total - laisses.octets_repris(), parametres_))
      return Echec(*manque);
    journaliser("telechargement de " + std::to_string(a_telecharger_.size()) + " fichiers (" +
                std::to_string(total) + " octets)");
    std::error_code ec;
    fs::create_directories(dossier_partiels, ec);
    if (ec) return Echec(texte_erreur_systeme(ec));
    if (auto erreur = telecharger_dans(dossier_partiels, laisses, total)) return Echec(*erreur);
    fs::remove_all(dossier_partiels, ec);
    return {};
  }

  // The download phase under its ticker.
  std::optional<Erreur> telecharger_dans(const fs::path& dossier_partiels, PartielsLaisses& laisses,
                                         std::uint64_t total) {
    Compteurs compteurs;
    Suivi suivi(rappel_, "telechargement", total, static_cast<std::uint32_t>(a_telecharger_.size()),
                compteurs, parametres_.intervalle_progression);
    // Each file done takes its place in the record: room for them all at once.
    etat_.fichiers.reserve(etat_.fichiers.size() + a_telecharger_.size());
    PhaseTelechargement phase(
        dossier_, etat_, annulation_, parametres_,
        [this]() -> const std::unordered_set<std::string_view>& { return nouveaux(); },
        derniere_ecriture_);
    auto erreur = phase.executer(a_telecharger_, dossier_partiels, laisses, compteurs);
    suivi.terminer();
    return erreur;
  }

  // Files the launcher placed that the new version no longer lists (the last
  // complete installation's, and those a run cut short brought), unless the
  // same object is one it keeps (another spelling of a kept path where letter
  // case is ignored). An up-to-date game has none and builds no set for them.
  void retirer_abandonnes() {
    const auto connus = std::ranges::count_if(
        manifeste_.fichiers, [&](const Fichier& f) { return etat_.fichiers.contains(f.chemin); });
    etrangers_ = etat_.fichiers.size() > static_cast<std::size_t>(connus);
    if (meme_liste_ && !etrangers_) return;
    const auto& gardes_chemins = nouveaux();
    std::vector<std::string> abandonnes;
    for (const auto& [chemin, indexe] : etat_.fichiers)
      if (!gardes_chemins.contains(chemin)) abandonnes.push_back(chemin);
    for (const std::string_view vue : etat_.chemins) {
      if (gardes_chemins.contains(vue)) continue;
      std::string ancien(vue);
      if (!etat_.fichiers.contains(ancien)) abandonnes.push_back(std::move(ancien));
    }
    ObjetsGardes gardes(
        dossier_, [&gardes_chemins]() -> const auto& { return gardes_chemins; });
    for (const std::string& ancien : abandonnes) {
      if (const auto chemin = chemin_installe(dossier_, ancien)) {
        const auto a = plateforme::attributs(*chemin);
        std::error_code ec;
        if (a && a->genre != plateforme::Attributs::Genre::dossier && !gardes.garde(ancien, *a))
          fs::remove(*chemin, ec);
      }
      etat_.fichiers.erase(ancien);
    }
  }

  // The new version recorded.
  Resultat<void> conclure() {
    const bool change = change_ || !meme_liste_ || etrangers_ || etat_.build != manifeste_.build ||
                        etat_.patch != manifeste_.patch;
    if (change) {
      // What the run needed of the lists is done with: the record's new list
      // of paths takes their place, to the byte.
      nouveaux_ = {};
      a_telecharger_ = {};
      etat_.chemins = {};
      std::size_t octets = 0;
      for (const Fichier& f : manifeste_.fichiers) octets += f.chemin.size();
      etat_.chemins.reserve(manifeste_.fichiers.size(), octets);
      for (const Fichier& f : manifeste_.fichiers) etat_.chemins.push_back(f.chemin);
      etat_.build = manifeste_.build;
      etat_.patch = manifeste_.patch;
    }
    // An up-to-date game leaves its record as it is: rewriting and flushing it
    // costs as much as the rest of the run on a large game.
    std::error_code absent;
    if (change || !fs::exists(dossier_ / "lanceur" / "etat.json", absent) ||
        ajouts_en_attente(dossier_)) {
      if (auto ecrit = ecrire_etat_local(dossier_, etat_); !ecrit) return Echec(ecrit.error());
    }
    journaliser("version " + std::to_string(manifeste_.build) + " installee dans " +
                valeur_journal(plateforme::texte_chemin(dossier_)));
    return {};
  }

  const fs::path& dossier_;
  const Manifeste& manifeste_;
  std::atomic<bool>& annulation_;
  const RappelProgression& rappel_;
  const ParametresMaj& parametres_;
  EtatLocal etat_;
  bool meme_liste_ = false;
  bool change_ = false;     // the record on disk may differ from the one the run ends with
  bool etrangers_ = false;  // the record holds files the manifest does not list
  ListeFichiers a_telecharger_;
  Horloge::time_point derniere_ecriture_{};
  std::unordered_set<std::string_view> nouveaux_;
};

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
    return Installation(dossier, manifeste, annulation, rappel, parametres).executer(reparer);
  } catch (const std::exception& e) {
    return Echec(std::string("installation interrompue : ") + e.what());
  }
}

}  // namespace vornal
