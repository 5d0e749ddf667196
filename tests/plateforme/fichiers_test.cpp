/*
 * Tests the platform file layer: replacing, appending, writing or copying through a temporary file
 * and a rename, opening for reading, file modes, and reading a tree's attributes folder by folder.
 * In FichierDeTravail, hostile entries (symbolic links, a dangling link, a hard link, a FIFO) are
 * first planted at a working file's name. Each operation then runs in a child process with a time
 * bound, so a hang shows up as a failure, and a file outside the working name must keep its bytes.
 * Flushing before a rename is checked by running a helper with a tracer loaded through LD_PRELOAD,
 * then reading the order of the calls in its trace file.
 */
#include "plateforme/fichiers.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>

#include "outils/autre_utilisateur.hpp"
#include "outils/bac_a_sable.hpp"
#include "outils/enfant_lie.hpp"
#include "outils/limite_taille.hpp"
#include "outils/plantes.hpp"
#include "plateforme/copie.hpp"
#include "plateforme/processus.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;

class EcrireFichier : public test::BacASable {};

// Each row runs from a fresh state: the path is removed, then seeded with `avant` when that is
// non-null.
TEST_F(EcrireFichier, remplace_ou_complete_et_donne_l_heure_du_fichier) {
  const fs::path chemin = racine / "objet";
  const struct {
    const char* nom;
    const char* avant;  // nullptr: no file yet
    bool ajout;
    const char* apres;
  } cas[] = {
      {"cree", nullptr, false, "abc"},
      {"remplace", "ancien contenu", false, "abc"},
      {"complete", "debut-", true, "debut-abc"},
      {"cree_en_ajout", nullptr, true, "abc"},
  };
  for (const auto& [nom, avant, ajout, apres] : cas) {
    SCOPED_TRACE(nom);
    fs::remove(chemin);
    if (avant) test::ecrire_fichier(chemin, avant);
    const auto modif = plateforme::ecrire_fichier(chemin, "abc", ajout);
    ASSERT_TRUE(modif.has_value()) << modif.error().texte;
    EXPECT_EQ(test::lire_fichier(chemin), apres);
    // The returned time must match the file's time after the write, so the caller can keep it
    // without a second lookup.
    EXPECT_EQ(*modif, plateforme::modif_fichier(chemin));
  }
}

TEST_F(EcrireFichier, nomme_l_etape_qui_echoue) {
  const auto manquant = plateforme::ecrire_fichier(racine / "absent" / "objet", "abc", false);
  ASSERT_FALSE(manquant.has_value());
  // A missing parent folder fails with the bare system text, with no step name in front of it.
  EXPECT_EQ(manquant.error().texte,
            texte_erreur_systeme(std::make_error_code(std::errc::no_such_file_or_directory)));

  // Past the size limit every write fails; a link to a device would now be
  // replaced by a file of our own.
  const test::LimiteTailleFichiers limite(0);
  const auto trop = plateforme::ecrire_fichier(racine / "trop", "abc", false);
  ASSERT_FALSE(trop.has_value());
  EXPECT_EQ(trop.error().texte,
            "ecriture : " + texte_erreur_systeme(std::make_error_code(std::errc::file_too_large)));
}

// What stands at a working file's name and is not a file of ours. The file
// outside keeps its bytes, and nothing waits on the FIFO: each case runs in
// a child with a bound, a failure when it does not end.
constexpr test::Plante plantes[] = {test::Plante::lien, test::Plante::lien_pendant,
                                    test::Plante::lien_dur, test::Plante::fifo};

class FichierDeTravail : public test::BacASable {
 protected:
  // Every plant aims at `dehors`, whose known content is later checked to be unchanged.
  void SetUp() override {
    BacASable::SetUp();
    dehors = racine / "dehors";
    test::ecrire_fichier(dehors, contenu_dehors);
  }

  // The operation in a child; its error text, if any, comes back in a file.
  std::optional<std::string> dans_un_enfant(const std::function<Resultat<void>()>& operation) {
    const fs::path erreur = racine / "erreur";
    // An error file left by an earlier case would otherwise be read as this case's error.
    fs::remove(erreur);
    const auto fin = test::dans_un_enfant([&] {
      const auto r = operation();
      if (!r) test::ecrire_fichier(erreur, r.error().texte);
      return r ? 0 : 1;
    });
    // a_fini is false when the child overran its bound, which these cases take as a block on the
    // FIFO.
    if (!fin.a_fini) return "waited on the FIFO";
    // These checks run whatever the operation returned: even a failure must not write or create
    // anything through the link.
    EXPECT_EQ(test::lire_fichier(dehors), contenu_dehors) << "written through the link";
    EXPECT_FALSE(fs::exists(test::cible_pendante(dehors))) << "created through the link";
    if (fin.code == 0) return std::nullopt;
    // A child that fails without having written the error file is reported by its exit code.
    return fs::exists(erreur) ? test::lire_fichier(erreur) : "code " + std::to_string(fin.code);
  }

  static bool fichier_a_un_nom(const fs::path& chemin) {
    // symlink_status keeps a link from passing as the file it points to, and a count of one rules
    // out a hard link shared with `dehors`.
    return fs::is_regular_file(fs::symlink_status(chemin)) && fs::hard_link_count(chemin) == 1;
  }

  const std::string contenu_dehors = "a garder tel quel\n";
  fs::path dehors;
};

TEST_F(FichierDeTravail, est_refait_sans_suivre_un_lien_ni_attendre_une_fifo) {
  const fs::path chemin = racine / "travail";
  for (const test::Plante plante : plantes) {
    SCOPED_TRACE(test::nom_plante(plante));
    const struct {
      const char* nom;
      std::function<Resultat<void>()> operation;
      std::string attendu;
    } operations[] = {
        {"remplacer",
         [&]() -> Resultat<void> {
           if (auto r = plateforme::ecrire_fichier(chemin, "abc", false); !r)
             return Echec(r.error().texte);
           return {};
         },
         "abc"},
        {"ajouter",
         [&]() -> Resultat<void> {
           if (!plateforme::ajouter_octets(chemin, "abc")) return Echec("echec");
           return {};
         },
         "abc"},
        {"par_renommage",
         [&]() -> Resultat<void> {
           // The planted entry is moved to the temporary name, so the hostile object sits where
           // the rename-based write makes its temporary file.
           fs::path temporaire = chemin;
           temporaire += ".tmp";
           fs::rename(chemin, temporaire);
           return plateforme::ecrire_par_renommage(chemin, "abc");
         },
         "abc"},
        {"copie_par_renommage",
         [&]() -> Resultat<void> {
           // The source is a plain file; the plant sits at the temporary name, as in
           // par_renommage.
           test::ecrire_fichier(racine / "source", "abc");
           fs::path temporaire = chemin;
           temporaire += ".tmp";
           fs::rename(chemin, temporaire);
           return plateforme::copier_par_renommage(racine / "source", chemin, temporaire);
         },
         "abc"},
    };
    for (const auto& operation : operations) {
      SCOPED_TRACE(operation.nom);
      // Both names are cleared before planting, so no case inherits what the previous one left.
      fs::remove(chemin);
      fs::path temporaire = chemin;
      temporaire += ".tmp";
      fs::remove(temporaire);
      ASSERT_TRUE(test::planter(plante, chemin, dehors));
      const auto erreur = dans_un_enfant(operation.operation);
      EXPECT_FALSE(erreur.has_value()) << *erreur;
      // On failure, content checks are skipped, since the path may still be the planted object.
      if (erreur || !fichier_a_un_nom(chemin)) {
        ADD_FAILURE() << "not a file of its own";
        continue;
      }
      EXPECT_EQ(test::lire_fichier(chemin), operation.attendu);
      // symlink_status makes even a dangling link at the temporary name count as something left
      // behind.
      EXPECT_FALSE(fs::exists(fs::symlink_status(temporaire)));
    }
  }
}

TEST_F(FichierDeTravail, une_reprise_ou_une_lecture_refuse_ce_qui_n_est_pas_a_elle) {
  const fs::path chemin = racine / "partiel";
  for (const test::Plante plante : plantes) {
    SCOPED_TRACE(test::nom_plante(plante));
    fs::remove(chemin);
    ASSERT_TRUE(test::planter(plante, chemin, dehors));
    // An append to an existing file must refuse the planted entry and return this exact text, not
    // replace the entry as a full write does.
    const auto reprise = dans_un_enfant([&]() -> Resultat<void> {
      if (auto r = plateforme::ecrire_fichier(chemin, "abc", true); !r)
        return Echec(r.error().texte);
      return {};
    });
    EXPECT_EQ(reprise, "refus d'ecrire dans " + chemin.string() + " : lien ou fichier special");
    if (plante == test::Plante::lien_pendant) continue;  // nothing to read behind it
    const auto lecture = dans_un_enfant([&]() -> Resultat<void> {
      if (auto r = plateforme::ouvrir_en_lecture(chemin); !r) return Echec(r.error().texte);
      return {};
    });
    EXPECT_EQ(lecture, "refus de lire " + chemin.string() + " : lien ou fichier special");
  }
  // A file of its own is resumed and read.
  fs::remove(chemin);
  test::ecrire_fichier(chemin, "debut-");
  ASSERT_TRUE(plateforme::ecrire_fichier(chemin, "abc", true));
  EXPECT_TRUE(plateforme::ouvrir_en_lecture(chemin));
  EXPECT_EQ(test::lire_fichier(chemin), "debut-abc");
}

// The game's files get what the umask leaves, as cp or tar would give; the
// launcher's private ones are the user's alone, whatever was there before.
TEST_F(EcrireFichier, les_droits_suivent_le_umask_ou_sont_au_seul_utilisateur) {
  // Shared files get 0666 with the umask bits cleared, so 022 gives 0644 and 002 gives 0664;
  // private files get 0600 whatever the umask is.
  const struct {
    const char* nom;
    mode_t umask;
    plateforme::Acces acces;
    bool ajout;
    mode_t attendu;
  } cas[] = {
      {"commun_022", 022, plateforme::Acces::commun, false, 0644},
      {"commun_002", 002, plateforme::Acces::commun, false, 0664},
      {"prive", 022, plateforme::Acces::prive, false, 0600},
      {"prive_en_ajout", 002, plateforme::Acces::prive, true, 0600},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const fs::path chemin = racine / c.nom;
    // Left readable by all, and its temporary file too, by an older launcher.
    for (const char* suffixe : {"", ".tmp"}) {
      fs::path ancien = chemin;
      ancien += suffixe;
      test::ecrire_fichier(ancien, "ancien");
      fs::permissions(ancien, fs::perms(0644));
    }
    // Shared cases start from no file, so only the private cases check that an existing 0644 file,
    // and its temporary file, are brought down to 0600.
    if (c.acces == plateforme::Acces::commun) fs::remove(chemin.string() + ".tmp");
    if (c.acces == plateforme::Acces::commun) fs::remove(chemin);
    // The umask applies to the whole process, so it is set only around the call and put back
    // before any assertion can return early.
    const mode_t avant = ::umask(c.umask);
    const bool fait = c.ajout
                          ? plateforme::ajouter_octets(chemin, "ligne\n", c.acces)
                          : plateforme::ecrire_par_renommage(chemin, "neuf", c.acces).has_value();
    ::umask(avant);
    ASSERT_TRUE(fait);
    struct stat infos {};
    ASSERT_EQ(::stat(chemin.c_str(), &infos), 0);
    // 07777 drops the file type bits and keeps the permission, setuid, setgid and sticky bits.
    EXPECT_EQ(infos.st_mode & 07777, c.attendu);
  }
}

// A record written by renaming, and a file copied onto another volume: the
// file renamed to the final name was flushed before the rename.
TEST_F(EcrireFichier, par_renommage_les_octets_sont_sur_le_disque_avant_le_nom) {
  // The paths passed to the helper, and so the ones matched in the trace, are given in one
  // resolved form.
  const fs::path dossier = fs::canonical(racine);
  test::ecrire_fichier(dossier / "source.bin", "octets du jeu");
  const struct {
    const char* nom;
    std::vector<std::string> arguments;
    fs::path chemin;
    std::string attendu;
  } cas[] = {
      {"ecriture", {(dossier / "etat.json").string(), "{}"}, dossier / "etat.json", "{}"},
      {"copie",
       {"--copie", (dossier / "source.bin").string(), (dossier / "copie.bin").string(),
        (dossier / "copie.bin.tmp").string()},
       dossier / "copie.bin",
       "octets du jeu"},
  };
  // The tracer comes before the sanitizer's runtime, which then must not mind.
  const char* asan = std::getenv("ASAN_OPTIONS");
  for (const auto& [nom, arguments, chemin, attendu] : cas) {
    SCOPED_TRACE(nom);
    const fs::path trace = dossier / (std::string("trace_") + nom + ".txt");
    // The helper takes either a path and a content, or --copie with source, destination and
    // temporary paths; the preloaded tracer writes the calls it sees to `trace`.
    auto ecriture = plateforme::Processus::demarrer(
        {VORNAL_ECRITURE_RENOMMEE,
         arguments,
         dossier,
         {{"LD_PRELOAD", VORNAL_TRACE_DISQUE},
          {"VORNAL_TRACE_DISQUE", trace.string()},
          {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}},
         {},
         false,
         false});
    ASSERT_TRUE(ecriture) << ecriture.error().texte;
    ASSERT_TRUE(ecriture->attendre());
    EXPECT_EQ(test::lire_fichier(chemin), attendu);

    std::istringstream lignes(test::lire_fichier(trace));
    std::vector<std::string> vidages;
    std::optional<std::string> renomme;
    // Reading stops at the first rename onto the final name, so only flushes made before that
    // rename are collected.
    for (std::string ligne; std::getline(lignes, ligne) && !renomme;) {
      if (ligne.starts_with("flush ")) vidages.push_back(ligne.substr(6));
      // For "rename A /d/etat.json", the code skips the 7 characters of "rename " and drops the 8
      // characters made up of that prefix and the space, plus the final name, which leaves A, the
      // name that was renamed.
      if (ligne.starts_with("rename ") && ligne.ends_with(" " + chemin.string()))
        renomme = ligne.substr(7, ligne.size() - 8 - chemin.string().size());
    }
    ASSERT_TRUE(renomme) << test::lire_fichier(trace);
    // The renamed file must appear among the flushes made before the rename.
    EXPECT_NE(std::find(vidages.begin(), vidages.end(), *renomme), vidages.end())
        << test::lire_fichier(trace);
  }
}

// Read folder after folder, the tree's entries have the attributes a lookup
// of each whole path gives, whatever lies at them or on the way, in the
// order of a sorted list and in none, for root and for a player whom a
// closed folder stops.
class AttributsArbre_ : public test::BacASable {};

// The tree holds files, an empty folder, a link to a file, a dangling link, a link to a folder,
// and a folder that its owner can read and write but not enter.
TEST_F(AttributsArbre_, donne_ce_que_donne_le_chemin_entier) {
  const fs::path arbre = racine / "arbre";
  test::ecrire_fichier(arbre / "a/x", "xx");
  test::ecrire_fichier(arbre / "a/y", "yyy");
  fs::create_directories(arbre / "a/dossier");
  fs::create_symlink(arbre / "a/x", arbre / "a/lien");
  fs::create_symlink("nulle-part", arbre / "a/lien_mort");
  test::ecrire_fichier(arbre / "b/z", "z");
  fs::create_symlink(arbre / "b", arbre / "vers_b");
  test::ecrire_fichier(arbre / "racine.bin", "r");
  test::ecrire_fichier(arbre / "ferme/cache", "c");
  fs::permissions(arbre / "ferme", fs::perms::owner_read | fs::perms::owner_write);
  // The whole tree is handed to the player, with each entry keeping its current permissions, so he
  // owns "ferme" but still cannot pass through it.
  test::donner(arbre, test::uid_joueur, fs::perms::owner_all);
  for (const char* nom : {"a", "a/x", "a/y", "a/dossier", "a/lien", "a/lien_mort", "b", "b/z",
                          "racine.bin", "ferme", "ferme/cache"})
    test::donner(arbre / nom, test::uid_joueur, fs::status(arbre / nom).permissions());

  // The names include missing entries, a path through the linked folder, and a duplicate, so the
  // reader must handle repeats and absent paths.
  std::vector<std::string> tries{"a/dossier",   "a/lien",   "a/lien_mort", "a/manque",
                                 "a/x",         "a/y",      "b/z",         "ferme/cache",
                                 "ferme/autre", "manque/p", "manque/q",    "racine.bin",
                                 "vers_b/z",    "vers_b/z"};
  // The reversed order, plus a second "b/z" at index 3, makes the reader go back into folders it
  // has already left.
  std::vector<std::string> melanges = tries;
  std::reverse(melanges.begin(), melanges.end());
  melanges.insert(melanges.begin() + 3, "b/z");

  // A new AttributsArbre is built for each list, and each answer is compared with a lookup of the
  // whole path; every difference becomes one line, so an empty string means full agreement.
  const auto comparer = [&](const std::vector<std::string>& liste) {
    std::ostringstream ecarts;
    plateforme::AttributsArbre attributs(arbre);
    for (const std::string& relatif : liste) {
      const auto vu = attributs.attributs(relatif);
      const auto attendu = plateforme::attributs(arbre / relatif);
      const auto decrire = [](const std::optional<plateforme::Attributs>& a) {
        if (!a) return std::string("aucun");
        return std::to_string(static_cast<int>(a->genre)) + "/" + std::to_string(a->taille) + "/" +
               std::to_string(a->modif) + "/" + std::to_string(a->noeud);
      };
      if (decrire(vu) != decrire(attendu))
        ecarts << relatif << " : " << decrire(vu) << " au lieu de " << decrire(attendu) << "\n";
    }
    return ecarts.str();
  };
  // Each order is checked as root and again as the player, whose lookups fail where root's
  // succeed.
  for (const std::vector<std::string>* liste : {&tries, &melanges}) {
    EXPECT_EQ(comparer(*liste), "");
    const auto joueur = test::en_tant_que(test::uid_joueur, [&] { return comparer(*liste); });
    ASSERT_TRUE(joueur.has_value()) << joueur.error().texte;
    EXPECT_EQ(*joueur, "");
  }
  // What the player sees differs from root's: the closed folder stops him.
  const auto cache = test::en_tant_que(test::uid_joueur, [&] {
    return std::string(plateforme::attributs(arbre / "ferme/cache") ? "vu" : "cache");
  });
  ASSERT_TRUE(cache.has_value());
  EXPECT_EQ(*cache, "cache");
}

}  // namespace
}  // namespace vornal
