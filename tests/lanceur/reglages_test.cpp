/*
 * Tests the launcher's settings: reading them with lire_reglages, saving them with
 * enregistrer_reglages, and where dossier_donnees and dossier_par_defaut put them. Each test runs
 * in the BacASable sandbox, where definir_env sets the environment and config is the base folder.
 * Parametrized cases give lire_reglages hand-written files and expect either their values or the
 * defaults. Other tests run as other accounts through en_tant_que. They check that a data folder
 * owned by another user is refused. They also check that unreadable, unwritable or non-regular
 * files leave earlier settings in place.
 */
#include "lanceur/reglages.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

#include "lanceur/dossier_jeu.hpp"
#include "outils/autre_utilisateur.hpp"
#include "outils/bac_a_sable.hpp"
#include "outils/limite_taille.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;
using test::ecrire_fichier;
using test::lire_fichier;

// The fixture's fichier() is the settings file under the data folder, which the first test shows
// is config/Vornal.
class Reglages_ : public test::BacASable {
 protected:
  fs::path fichier() { return config / "Vornal" / "reglages.json"; }
};

// With nothing written, the defaults are no game folder, zero notes seen and no accounts address.
TEST_F(Reglages_, premier_demarrage_donne_les_valeurs_par_defaut) {
  const Reglages r = lire_reglages();
  EXPECT_FALSE(r.dossier);
  EXPECT_EQ(r.notes_vues, 0u);
  EXPECT_FALSE(r.api_comptes);
  EXPECT_EQ(dossier_donnees(), config / "Vornal");
}

TEST_F(Reglages_, enregistre_cinq_lignes_exactes) {
  // The expected text pins the format: two-space indent, keys in this order, a backslash written
  // as \\, a missing address as null, and no newline after the closing brace.
  enregistrer_reglages({"C:\\Vornal", 12, std::nullopt});
  EXPECT_EQ(
      lire_fichier(fichier()),
      "{\n  \"dossier\": \"C:\\\\Vornal\",\n  \"notes_vues\": 12,\n  \"api_comptes\": null\n}");
  // The save writes reglages.json.tmp and renames it; after a successful save no .tmp is left
  // behind.
  EXPECT_FALSE(fs::exists(config / "Vornal" / "reglages.json.tmp"));

  // Non-ASCII letters are written as they are while quotes are escaped, and reading back gives the
  // same strings.
  enregistrer_reglages({"/jeux/été \"x\"", 0, "https://comptes.example"});
  EXPECT_EQ(lire_fichier(fichier()),
            "{\n  \"dossier\": \"/jeux/été \\\"x\\\"\",\n  \"notes_vues\": 0,\n  \"api_comptes\": "
            "\"https://comptes.example\"\n}");
  const Reglages relu = lire_reglages();
  EXPECT_EQ(relu.dossier, "/jeux/été \"x\"");
  EXPECT_EQ(relu.api_comptes, "https://comptes.example");
}

// One parametrized case: its name, the raw file text, and the three values lire_reglages must
// return.
struct CasFichier {
  const char* nom;
  std::string contenu;
  std::optional<std::string> dossier;  // expected; the defaults when the file is invalid
  std::uint32_t notes_vues;
  std::optional<std::string> api_comptes;
};

// GoogleTest shows a failing case by its name instead of its bytes.
void PrintTo(const CasFichier& cas, std::ostream* sortie) { *sortie << cas.nom; }

class ReglagesLus : public Reglages_, public ::testing::WithParamInterface<CasFichier> {};

// Each case writes its text as the settings file, then compares all three fields.
TEST_P(ReglagesLus, lit_ou_retombe_sur_les_valeurs_par_defaut) {
  const CasFichier& cas = GetParam();
  ecrire_fichier(fichier(), cas.contenu);
  const Reglages r = lire_reglages();
  EXPECT_EQ(r.dossier, cas.dossier);
  EXPECT_EQ(r.notes_vues, cas.notes_vues);
  EXPECT_EQ(r.api_comptes, cas.api_comptes);
}

// A full object without its closing brace, so cases can append a brace, trailing text or a
// repeated key.
const std::string complet = R"({"dossier":"/d","notes_vues":3,"api_comptes":"https://a")";

// Any fault gives all defaults, never a partial read: a repeated known key, a count outside
// 0..4294967295, a fraction, a count as a string, a trailing comma or text, a byte order mark, a
// scalar, or an empty file. An unknown key may repeat with any nesting. A null folder reads as
// absent. Trailing whitespace is accepted. A two-element array reads as folder then count, while
// four elements are refused. The lambda names each test after cas.nom.
INSTANTIATE_TEST_SUITE_P(
    Table, ReglagesLus,
    ::testing::Values(
        CasFichier{"complet", complet + "}", "/d", 3, "https://a"},
        CasFichier{"notes_max_seules", R"({"notes_vues":4294967295})", std::nullopt, 4294967295u,
                   std::nullopt},
        CasFichier{"notes_moins_un", complet + R"(,"notes_vues":-1})", std::nullopt, 0,
                   std::nullopt},
        CasFichier{"notes_trop_grand", R"({"dossier":"/d","notes_vues":4294967296})", std::nullopt,
                   0, std::nullopt},
        CasFichier{"notes_fraction", R"({"dossier":"/d","notes_vues":3.0})", std::nullopt, 0,
                   std::nullopt},
        CasFichier{"notes_chaine", R"({"dossier":"/d","notes_vues":"3"})", std::nullopt, 0,
                   std::nullopt},
        CasFichier{"dossier_deux_fois", R"({"dossier":"/d","dossier":"/d"})", std::nullopt, 0,
                   std::nullopt},
        CasFichier{"autre_cle_deux_fois", R"({"x":1,"dossier":"/d","x":[[{"a":[{}]}]]})", "/d", 0,
                   std::nullopt},
        CasFichier{"dossier_null", R"({"dossier":null,"notes_vues":2})", std::nullopt, 2,
                   std::nullopt},
        CasFichier{"dossier_vide", R"({"dossier":""})", "", 0, std::nullopt},
        CasFichier{"dossier_nombre", R"({"dossier":5,"notes_vues":2})", std::nullopt, 0,
                   std::nullopt},
        CasFichier{"blancs_apres", complet + "}\n \r\n\t ", "/d", 3, "https://a"},
        CasFichier{"texte_apres", complet + "}x", std::nullopt, 0, std::nullopt},
        CasFichier{"virgule_finale", complet + ",}", std::nullopt, 0, std::nullopt},
        CasFichier{"marque_ordre_octets", "\xEF\xBB\xBF" + complet + "}", std::nullopt, 0,
                   std::nullopt},
        CasFichier{"tableau_deux", R"(["/d",7])", "/d", 7, std::nullopt},
        CasFichier{"tableau_quatre", R"(["/d",7,null,1])", std::nullopt, 0, std::nullopt},
        CasFichier{"scalaire", "12", std::nullopt, 0, std::nullopt},
        CasFichier{"vide", "", std::nullopt, 0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.nom); });

// The temporary folder is every user's: the settings would be written in
// whatever folder another user made there first.
TEST_F(Reglages_, sans_home_va_dans_le_dossier_du_compte_jamais_dans_le_temporaire) {
  // With HOME, both XDG variables and TMPDIR unset, the test expects the folders to come from the
  // account's passwd entry.
  definir_env("XDG_CONFIG_HOME", std::nullopt);
  definir_env("XDG_DATA_HOME", std::nullopt);
  definir_env("HOME", std::nullopt);
  definir_env("TMPDIR", std::nullopt);
  // getpwuid gives the home that the expected paths are built from.
  const passwd* compte = ::getpwuid(test::uid_joueur);
  ASSERT_NE(compte, nullptr);
  const fs::path home_du_compte = compte->pw_dir;
  // en_tant_que runs the lambda as the player; joining both folders with | lets one string compare
  // them.
  const auto vu = test::en_tant_que(
      test::uid_joueur, [] { return dossier_donnees().string() + "|" + dossier_par_defaut(); });
  // When the account cannot be switched, en_tant_que returns an error and the test is skipped
  // rather than failed.
  if (!vu) GTEST_SKIP() << vu.error().texte;
  EXPECT_EQ(*vu, (home_du_compte / ".config/Vornal").string() + "|" +
                     (home_du_compte / ".local/share/Vornal").string());
  // Whatever the home path is, no part of either folder may be under /tmp.
  EXPECT_EQ(vu->find("/tmp"), std::string::npos) << *vu;
}

// Another user made the data folder first (XDG_CONFIG_HOME on a folder all
// may write, as /tmp): her settings would send the player's password to her
// accounts address. The player's own folder there is fine.
TEST_F(Reglages_, refuse_le_dossier_de_donnees_d_un_autre_utilisateur) {
  // commun plays a folder everyone may write to, with the sticky bit as on /tmp.
  const fs::path commun = racine / "commun";
  fs::create_directories(commun);
  // racine is made traversable by others so the other accounts can reach commun.
  fs::permissions(racine, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(commun, fs::perms::all | fs::perms::sticky_bit);
  definir_env("XDG_CONFIG_HOME", commun.string());
  const fs::path piege = commun / "Vornal";
  const std::string siens = R"({"dossier": "/chez/elle", "api_comptes": "https://pirate.example"})";
  ecrire_fichier(piege / "reglages.json", siens);
  // donner hands the folder and its file to the neighbour's account, so the player owns neither.
  test::donner(piege, test::uid_voisin, fs::perms::all);
  test::donner(piege / "reglages.json", test::uid_voisin, fs::perms::all);

  // Both calls run as the player. The read must take nothing from her file, and the save must fail
  // and name the folder.
  const auto vu = test::en_tant_que(test::uid_joueur, [] {
    const Reglages lus = lire_reglages();
    const auto enregistre = enregistrer_reglages({"/jeux", 0, std::nullopt});
    return lus.api_comptes.value_or("-") + "|" + lus.dossier.value_or("-") + "|" +
           (enregistre ? std::string("enregistre") : enregistre.error().texte);
  });
  if (!vu) GTEST_SKIP() << vu.error().texte;
  // "-" marks an empty optional, so both of her values were ignored and the save's error names the
  // folder.
  EXPECT_EQ(*vu, "-|-|" + piege.string() + " appartient à un autre utilisateur");
  EXPECT_EQ(lire_fichier(piege / "reglages.json"), siens);
  // The folder's entry is still her settings file: the refused save left no .tmp in it.
  EXPECT_EQ(fs::directory_iterator(piege)->path(), piege / "reglages.json") << "nothing added";

  // Her folder gone, the player's own takes its place and is used.
  fs::remove_all(piege);
  // After remove_all, the save makes the folder again, this time as the player, and reading it
  // back works.
  const auto sien = test::en_tant_que(test::uid_joueur, [] {
    const auto enregistre = enregistrer_reglages({"/jeux", 0, std::nullopt});
    return (enregistre ? std::string("enregistre") : enregistre.error().texte) + "|" +
           lire_reglages().dossier.value_or("-");
  });
  ASSERT_TRUE(sien);
  EXPECT_EQ(*sien, "enregistre|/jeux");
  // stat confirms that the recreated folder belongs to the player.
  struct stat infos {};
  ASSERT_EQ(::stat(piege.c_str(), &infos), 0);
  EXPECT_EQ(infos.st_uid, test::uid_joueur);
}

// A ~/.config/Vornal left by a launcher once run with sudo: root is no
// stranger, the save fails with the system's reason.
TEST_F(Reglages_, un_dossier_de_donnees_laisse_a_root_donne_la_raison_du_systeme) {
  // racine is made traversable by others so the player can reach sienne.
  fs::permissions(racine, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path sienne = racine / "config_du_joueur";
  fs::create_directories(sienne / "Vornal");
  // Only sienne goes to the player with mode 0755; its Vornal subfolder stays with the test's own
  // account.
  test::donner(sienne, test::uid_joueur, fs::perms(0755));
  definir_env("XDG_CONFIG_HOME", sienne.string());
  const auto vu = test::en_tant_que(test::uid_joueur, [] {
    const auto enregistre = enregistrer_reglages({"/jeux", 0, std::nullopt});
    return enregistre ? std::string("enregistre") : enregistre.error().texte;
  });
  if (!vu) GTEST_SKIP() << vu.error().texte;
  // The error is the system's text with its error number, not the message about another user.
  EXPECT_EQ(*vu, "Permission denied (os error 13)");
}

// XDG_CONFIG_HOME names a regular file, so no data folder can exist under it. The save must return
// without throwing, and the read gives the defaults.
TEST_F(Reglages_, un_dossier_de_donnees_impossible_ne_gene_pas_l_appelant) {
  ecrire_fichier(racine / "fichier", "x");
  definir_env("XDG_CONFIG_HOME", (racine / "fichier").string());
  enregistrer_reglages({"/d", 1, std::nullopt});
  EXPECT_FALSE(lire_reglages().dossier);
}

// A file that fails the reading rules (here a byte order mark) is moved aside at the next save.
// Since .illisible is already taken, it goes to .illisible.1.
TEST_F(Reglages_, un_fichier_illisible_est_garde_a_part_avant_le_premier_enregistrement) {
  const fs::path illisible = config / "Vornal" / "reglages.json.illisible";
  const fs::path suivant = config / "Vornal" / "reglages.json.illisible.1";
  ecrire_fichier(illisible, "plus ancien");
  const std::string abime = "\xEF\xBB\xBF{\"dossier\": \"/jeux/Vornal\", \"notes_vues\": 4}";
  ecrire_fichier(fichier(), abime);
  // Keeping a copy aside does not loosen the reading: this file still reads as defaults.
  ASSERT_FALSE(lire_reglages().dossier);  // the reading rules stay

  enregistrer_reglages({std::nullopt, 5, std::nullopt});
  EXPECT_EQ(lire_fichier(illisible), "plus ancien") << "a kept copy is never written over";
  EXPECT_EQ(lire_fichier(suivant), abime);
  EXPECT_EQ(lire_reglages().notes_vues, 5u);
  // Now that the file reads, a second save replaces it in place, and the kept copy is untouched.
  enregistrer_reglages({std::nullopt, 6, std::nullopt});
  EXPECT_EQ(lire_fichier(suivant), abime) << "a readable file is saved over as before";

  const std::string journal = lire_fichier(config / "Vornal" / "journal.txt");
  EXPECT_NE(journal.find("] reglages illisibles gardes dans " + suivant.string() + "\n"),
            std::string::npos)
      << journal;
  // find and rfind meet only when the word occurs once, so a single journal line mentions it.
  EXPECT_EQ(journal.find("illisibles"), journal.rfind("illisibles"));  // one line
}

// Each distinct bad file is kept, up to five; one already kept is not kept
// twice, and past five the save goes over the bad file and says so.
TEST_F(Reglages_, chaque_fichier_illisible_distinct_est_garde_jusqu_a_cinq) {
  const fs::path dossier = config / "Vornal";
  // Each content differs by n and is bad because of its trailing comma. copie(0) is .illisible and
  // copie(n) is .illisible.n.
  const auto abime = [](int n) { return "{\"dossier\": \"/jeux/" + std::to_string(n) + "\",}"; };
  const auto copie = [&](int n) {
    return dossier /
           ("reglages.json.illisible" + (n > 0 ? "." + std::to_string(n) : std::string()));
  };
  // Seven distinct bad files: 0 to 4 are kept as .illisible to .illisible.4, while 5 and 6 meet
  // five copies and are saved over.
  for (int n = 0; n < 7; ++n) {
    ecrire_fichier(fichier(), abime(n));
    enregistrer_reglages({std::nullopt, static_cast<std::uint32_t>(n), std::nullopt});
    EXPECT_EQ(lire_reglages().notes_vues, static_cast<std::uint32_t>(n));
    // Content 0 is already kept as .illisible, so this save keeps no new copy and logs nothing.
    if (n == 1) {  // the first one again: nothing new to keep
      ecrire_fichier(fichier(), abime(0));
      enregistrer_reglages({std::nullopt, 1, std::nullopt});
    }
  }
  for (int n = 0; n < 5; ++n) EXPECT_EQ(lire_fichier(copie(n)), abime(n)) << n;
  EXPECT_FALSE(fs::exists(copie(5)));
  const std::string journal = lire_fichier(dossier / "journal.txt");
  std::size_t gardes = 0;
  for (auto i = journal.find("reglages illisibles gardes"); i != std::string::npos;
       i = journal.find("reglages illisibles gardes", i + 1))
    ++gardes;
  // Five "gardes" lines, one per kept copy; the repeated content added none.
  EXPECT_EQ(gardes, 5u) << journal;
  EXPECT_NE(journal.find("] reglages illisibles remplaces : 5 copies deja gardees\n"),
            std::string::npos)
      << journal;
}

// A good save first, then reglages.json becomes a non-empty folder so the final rename fails.
TEST_F(Reglages_, un_renommage_impossible_garde_les_anciens_reglages) {
  enregistrer_reglages({"/ancien", 1, std::nullopt});
  const fs::path bloque = config / "Vornal" / "bloque";
  // reglages.json replaced by a non-empty folder: the rename over it fails.
  fs::rename(fichier(), bloque);
  fs::create_directories(fichier() / "x");
  enregistrer_reglages({"/nouveau", 2, std::nullopt});
  // The folder is left in place, and the new content stays in reglages.json.tmp.
  EXPECT_TRUE(fs::is_directory(fichier()));
  EXPECT_NE(lire_fichier(config / "Vornal" / "reglages.json.tmp").find("/nouveau"),
            std::string::npos);
}

TEST_F(Reglages_, une_ecriture_qui_echoue_garde_les_anciens_reglages) {
  enregistrer_reglages({"/ancien", 1, std::nullopt});
  {
    // Every write past 10 bytes fails, as on a full disk.
    const test::LimiteTailleFichiers limite(10);
    enregistrer_reglages({"/nouveau", 2, std::nullopt});
  }
  // The old file is still a regular file, and its values still read back.
  EXPECT_EQ(fs::symlink_status(fichier()).type(), fs::file_type::regular);
  EXPECT_EQ(lire_reglages().dossier, "/ancien");
  EXPECT_EQ(lire_reglages().notes_vues, 1u);
}

TEST_F(Reglages_, des_reglages_qui_ne_sont_pas_un_fichier_ordinaire_sont_ceux_par_defaut) {
  // A device reads without end and a pipe waits for a writer: neither is read.
  fs::create_directories(fichier().parent_path());
  // A link to /dev/zero must give the defaults rather than reading zeros forever.
  fs::create_symlink("/dev/zero", fichier());
  EXPECT_FALSE(lire_reglages().dossier);
  fs::remove(fichier());
  // A fifo with no writer must give the defaults instead of blocking the read.
  ASSERT_EQ(::mkfifo(fichier().c_str(), 0600), 0);
  EXPECT_FALSE(lire_reglages().dossier);
}

}  // namespace
}  // namespace vornal
