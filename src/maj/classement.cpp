#include "maj/classement.hpp"

#include <algorithm>
#include <cstdio>
#include <future>
#include <latch>
#include <memory>
#include <optional>
#include <system_error>

#include "maj/chemins_installes.hpp"
#include "maj/empreinte.hpp"
#include "maj/fil_de_travaux.hpp"
#include "maj/tampon_lecture.hpp"
#include "plateforme/disque.hpp"
#include "plateforme/fichiers.hpp"

namespace vornal {

namespace fs = std::filesystem;

namespace {

struct FermeFichier {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// What the disk says of each file of the list, before the record is asked:
// its last-write time when it is a plain file of the listed size.
class Constats {
 public:
  Constats(const fs::path& dossier, const std::vector<Fichier>& fichiers)
      : modifs_(fichiers.size()), issues_(fichiers.size(), Issue::refuse) {
    plateforme::AttributsArbre arbre(dossier);
    for (std::size_t i = 0; i < fichiers.size(); ++i) {
      const Fichier& f = fichiers[i];
      if (!chemin_accepte(f.chemin)) continue;
      // A link is not taken for the file it points to: the download replaces it.
      const auto a = arbre.attributs(f.chemin);
      if (!a || a->genre != plateforme::Attributs::Genre::fichier || a->taille != f.taille) {
        issues_[i] = Issue::a_telecharger;
        continue;
      }
      issues_[i] = Issue::en_place;
      modifs_[i] = a->modif;
    }
  }

  // The files from `debut` to `fin` of the list.
  Classement classer(const std::vector<Fichier>& fichiers,
                     const std::unordered_map<std::string, Indexe>& indexes, bool reparer,
                     std::size_t debut, std::size_t fin) const {
    Classement classement;
    for (std::size_t i = debut; i < fin; ++i) {
      const Fichier& f = fichiers[i];
      switch (issues_[i]) {
        case Issue::refuse:
          break;
        case Issue::a_telecharger:
          classement.a_telecharger.push_back(&f);
          break;
        case Issue::en_place:
          if (!reparer && prouve(f, modifs_[i], indexes)) break;
          classement.a_verifier.push_back(&f);
          break;
      }
    }
    return classement;
  }

 private:
  enum class Issue : std::uint8_t { refuse, a_telecharger, en_place };

  // Whether the record proves the file, of the listed size, without reading it.
  static bool prouve(const Fichier& f, std::uint64_t modif,
                     const std::unordered_map<std::string, Indexe>& indexes) {
    const auto it = indexes.find(f.chemin);
    if (it == indexes.end()) return false;
    const Indexe& i = it->second;
    return i.taille == f.taille && i.sha256 == f.sha256 && i.modif == modif;
  }

  std::vector<std::uint64_t> modifs_;
  std::vector<Issue> issues_;
};

}  // namespace

Classement classer_fichiers(const fs::path& dossier, const std::vector<Fichier>& fichiers,
                            const std::unordered_map<std::string, Indexe>& indexes, bool reparer) {
  return Constats(dossier, fichiers).classer(fichiers, indexes, reparer, 0, fichiers.size());
}

Classement lire_et_classer(const fs::path& dossier, const std::vector<Fichier>& fichiers,
                           bool reparer, EtatLocal& etat) {
  // On a large game reading the record takes about as long as looking at
  // the files: both at once, the record on a thread of its own.
  std::future<EtatLocal> lecture;
  try {
    lecture = std::async(std::launch::async, [&dossier] { return lire_etat_local(dossier); });
  } catch (const std::system_error&) {
    // No thread to be had: one after the other.
  }
  const Constats constats(dossier, fichiers);
  etat = lecture.valid() ? lecture.get() : lire_etat_local(dossier);
  // The record's lookups wait on the memory of a large record: its two
  // halves at once, the lists joined in the list's order.
  const std::size_t milieu = fichiers.size() / 2;
  std::future<Classement> seconde;
  try {
    seconde = std::async(std::launch::async, [&] {
      return constats.classer(fichiers, etat.fichiers, reparer, milieu, fichiers.size());
    });
  } catch (const std::system_error&) {
    // This thread alone, then.
  }
  Classement classement = constats.classer(fichiers, etat.fichiers, reparer, 0,
                                           seconde.valid() ? milieu : fichiers.size());
  if (seconde.valid()) {
    Classement suite = seconde.get();
    for (auto [liste, ajout] : {std::pair{&classement.a_telecharger, &suite.a_telecharger},
                                std::pair{&classement.a_verifier, &suite.a_verifier}})
      liste->insert(liste->end(), ajout->begin(), ajout->end());
  }
  return classement;
}

namespace {

constexpr std::size_t ouvriers_max = 4;

// The work of one re-hash, shared by its workers: each takes the next file of
// the list and writes what became of it in that file's own place.
class Chantier {
 public:
  enum class Issue : std::uint8_t { sautee, verifie, a_telecharger };

  Chantier(const fs::path& dossier, const ListeFichiers& fichiers,
           const std::atomic<bool>& annulation, Compteurs& compteurs)
      : dossier_(dossier),
        fichiers_(fichiers),
        annulation_(annulation),
        compteurs_(compteurs),
        issues_(fichiers.size(), Issue::sautee),
        modifs_(fichiers.size(), 0) {}

  // One worker, with a buffer of its own, until the list is done or the job
  // stops (the cancel flag, or another worker's failure).
  void travailler() {
    try {
      const auto tampon = std::make_unique_for_overwrite<TamponLecture>();
      for (;;) {
        const std::size_t i = suivant_.fetch_add(1, std::memory_order_relaxed);
        if (i >= fichiers_.size() || !verifier(i, *tampon)) return;
      }
    } catch (...) {
      arreter();
      throw;
    }
  }

  void arreter() { arret_.store(true); }
  bool annule() const { return annule_.load(); }
  Issue issue(std::size_t i) const { return issues_[i]; }
  std::uint64_t modif(std::size_t i) const { return modifs_[i]; }

 private:
  // False when the job stops.
  bool verifier(std::size_t i, TamponLecture& tampon) {
    const Fichier& f = *fichiers_[i];
    const auto chemin = chemin_installe(dossier_, f.chemin);
    if (!chemin) return true;
    bool bon = false;
    {
      std::unique_ptr<std::FILE, FermeFichier> fichier(std::fopen(chemin->c_str(), "rb"));
      if (fichier) {
        Sha256 empreinte;
        std::uint64_t reste = f.taille;
        for (;;) {
          if (annulation_.load()) {
            annule_.store(true);
            arreter();
            return false;
          }
          if (arret_.load()) return false;
          // Past `taille`, one byte tells a longer file, which is not hashed.
          const std::size_t demande =
              reste > 0
                  ? static_cast<std::size_t>(std::min<std::uint64_t>(TamponLecture::taille, reste))
                  : 1;
          const std::size_t lu = std::fread(tampon.octets, 1, demande, fichier.get());
          if (lu == 0 && std::ferror(fichier.get())) break;
          if (lu == 0) {
            bon = reste == 0 && empreinte.terminer() == f.sha256;
            break;
          }
          if (lu > reste) break;
          empreinte.ajouter(tampon.octets, lu);
          compteurs_.octets_faits.fetch_add(lu, std::memory_order_relaxed);
          reste -= lu;
        }
      }
    }
    if (bon) {
      issues_[i] = Issue::verifie;
      modifs_[i] = modif_fichier(*chemin);
    } else {
      issues_[i] = Issue::a_telecharger;
    }
    compteurs_.fichiers_faits.fetch_add(1, std::memory_order_relaxed);
    return true;
  }

  const fs::path& dossier_;
  const ListeFichiers& fichiers_;
  const std::atomic<bool>& annulation_;
  Compteurs& compteurs_;
  std::vector<Issue> issues_;
  std::vector<std::uint64_t> modifs_;
  std::atomic<std::size_t> suivant_{0};
  std::atomic<bool> arret_{false};
  std::atomic<bool> annule_{false};
};

}  // namespace

Resultat<Verification> verifier_fichiers(const fs::path& dossier, ListeFichiers a_verifier,
                                         const std::atomic<bool>& annulation, Compteurs& compteurs,
                                         std::size_t ouvriers) {
  Chantier chantier(dossier, a_verifier, annulation, compteurs);
  ouvriers = std::clamp<std::size_t>(ouvriers, 1, std::max<std::size_t>(a_verifier.size(), 1));
  std::optional<std::string> erreur;
  {
    // The other workers each on a thread of their own; this thread is the first.
    std::latch finis(static_cast<std::ptrdiff_t>(ouvriers - 1));
    std::vector<std::unique_ptr<FilDeTravaux>> aides;
    try {
      aides.reserve(ouvriers - 1);
      for (std::size_t n = 1; n < ouvriers; ++n) {
        aides.push_back(std::make_unique<FilDeTravaux>([&finis] { finis.count_down(); }));
        aides.back()->confier(n, [&chantier] {
          chantier.travailler();
          return Resultat<std::uint64_t>{0};
        });
      }
      chantier.travailler();
    } catch (...) {
      // The workers already started stop at their next read; leaving the
      // block waits for them.
      chantier.arreter();
      throw;
    }
    finis.wait();
    for (const auto& aide : aides)
      for (auto& fait : aide->recuperer())
        if (!fait.resultat && !erreur)
          erreur = "verification interrompue : " + fait.resultat.error().texte;
  }
  if (chantier.annule()) return Echec(Erreur::Genre::annule, "annule");
  if (erreur) return Echec(std::move(*erreur));

  Verification resultat;
  for (std::size_t i = 0; i < a_verifier.size(); ++i) {
    const Fichier* f = a_verifier[i];
    switch (chantier.issue(i)) {
      case Chantier::Issue::sautee:
        break;
      case Chantier::Issue::verifie:
        resultat.verifies.emplace_back(f, Indexe{f->taille, chantier.modif(i), f->sha256});
        break;
      case Chantier::Issue::a_telecharger:
        resultat.a_telecharger.push_back(f);
        break;
    }
  }
  return resultat;
}

Resultat<Verification> verifier_fichiers(const fs::path& dossier, ListeFichiers a_verifier,
                                         const std::atomic<bool>& annulation,
                                         Compteurs& compteurs) {
  return verifier_fichiers(dossier, std::move(a_verifier), annulation, compteurs,
                           ouvriers_verification(dossier));
}

std::size_t ouvriers_verification(const fs::path& dossier, const fs::path& sysfs) {
  if (plateforme::disque_rotatif(dossier, sysfs)) return 1;
  return std::clamp<std::size_t>(plateforme::processeurs_utilisables(), 1, ouvriers_max);
}

}  // namespace vornal
