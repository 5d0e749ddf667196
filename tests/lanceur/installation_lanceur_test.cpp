/*
 * Tests for installer_lanceur and copie_a_jour. Each test works in a sandbox with a home Desktop
 * folder and a game folder, then checks the copied launcher, the two desktop entries and the error
 * texts. The lancement helper reads an entry the way a desktop would. GIO must accept the entry,
 * and its Exec value, once unescaped and split shell-style, must give exactly one word: the
 * launcher inside the game folder, with Path naming that folder. Failure cases check that
 * untouched shortcuts keep their contents and that each shortcut is reported separately.
 */
#include "lanceur/installation_lanceur.hpp"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include "outils/bac_a_sable.hpp"
#include "plateforme/dossiers.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;
using test::ecrire_fichier;
using test::lire_fichier;

class InstallationLanceur : public test::BacASable {
 protected:
  void SetUp() override {
    BacASable::SetUp();
    bureau = home / "Desktop";
    // The name mixes a variable reference, a double quote, a backslash and a non-ASCII letter, so
    // an Exec line that escapes any of them badly would split into extra words or name another
    // path in lancement.
    jeu = racine / "Jeux $HOME \"x\" \\ é";
    fs::create_directories(bureau);
    fs::create_directories(jeu);
  }
  fs::path raccourci_bureau() { return bureau / "vornal.desktop"; }
  fs::path raccourci_menu() { return donnees / "applications" / "vornal.desktop"; }

  // The program and working folder a desktop would start from the entry.
  std::pair<std::string, std::string> lancement(const fs::path& entree) {
    GKeyFile* cles = g_key_file_new();
    EXPECT_TRUE(g_key_file_load_from_file(cles, entree.c_str(), G_KEY_FILE_NONE, nullptr));
    // Null means GIO rejects the entry. The helper then returns empty strings, so the caller's
    // comparisons fail instead of crashing.
    GDesktopAppInfo* info = g_desktop_app_info_new_from_keyfile(cles);
    EXPECT_NE(info, nullptr) << "GIO refuses the entry";
    if (info == nullptr) return {};
    EXPECT_STREQ(g_app_info_get_name(G_APP_INFO(info)), "Vornal");
    g_object_unref(info);
    // As a desktop starts it: string escapes, then shell-like quoting.
    gchar* exec = g_key_file_get_string(cles, "Desktop Entry", "Exec", nullptr);
    gchar* chemin = g_key_file_get_string(cles, "Desktop Entry", "Path", nullptr);
    gchar** argv = nullptr;
    // g_key_file_get_string has already undone the key-file string escapes, and parsing the result
    // as shell words undoes the quoting, so argv[0] is the program a desktop would run.
    EXPECT_TRUE(g_shell_parse_argv(exec, nullptr, &argv, nullptr));
    std::pair<std::string, std::string> r{argv && argv[0] ? argv[0] : "", chemin ? chemin : ""};
    // A second word would mean a space or quote in the path escaped its quoting.
    EXPECT_TRUE(argv && argv[0] && !argv[1]) << "no argument";
    g_strfreev(argv);
    g_free(exec);
    g_free(chemin);
    g_key_file_unref(cles);
    return r;
  }

  fs::path bureau;
  fs::path jeu;
};

TEST_F(InstallationLanceur, copie_le_lanceur_et_cree_les_deux_raccourcis) {
  ecrire_fichier(jeu / "vornal", "ancien lanceur");
  ASSERT_TRUE(installer_lanceur(jeu));
  const fs::path executable = *plateforme::chemin_executable();
  // The copy must equal the running test binary byte for byte, replacing the old content.
  EXPECT_EQ(lire_fichier(jeu / "vornal"), lire_fichier(executable));
  EXPECT_NE(fs::status(jeu / "vornal").permissions() & fs::perms::owner_exec, fs::perms::none);
  for (const fs::path& entree : {raccourci_bureau(), raccourci_menu()}) {
    const auto [programme, dossier] = lancement(entree);
    EXPECT_EQ(programme, (jeu / "vornal").string()) << lire_fichier(entree);
    EXPECT_EQ(dossier, jeu.string());
  }
}

// The copy is written beside it and renamed over it: the old file is never
// written into, so a copy stopped half way leaves the old one whole (here
// seen through another name of that old file).
TEST_F(InstallationLanceur, copie_par_un_fichier_temporaire_renomme) {
  ecrire_fichier(jeu / "vornal", "ancien lanceur");
  fs::create_hard_link(jeu / "vornal", racine / "autre_nom");
  ASSERT_TRUE(installer_lanceur(jeu));
  // Compared whole, not printed: the launcher is a large binary.
  EXPECT_TRUE(lire_fichier(racine / "autre_nom") == "ancien lanceur");
  EXPECT_TRUE(lire_fichier(jeu / "vornal") == lire_fichier(*plateforme::chemin_executable()));
  // After the rename no temporary file may be left beside the launcher.
  EXPECT_FALSE(fs::exists(jeu / "vornal.tmp"));
  EXPECT_TRUE(copie_a_jour(jeu));
  ecrire_fichier(jeu / "vornal", "");
  // copie_a_jour is true right after installing and false once the copy's contents differ.
  EXPECT_FALSE(copie_a_jour(jeu));
}

TEST_F(InstallationLanceur, garde_le_dossier_tel_qu_il_a_ete_donne) {
  // The path has a ".." step and a trailing slash, and the menu entry's Path must keep it exactly
  // as given.
  const fs::path donne = racine / "a/../Jeux $HOME \"x\" \\ é/";
  fs::create_directories(racine / "a");
  ASSERT_TRUE(installer_lanceur(donne));
  EXPECT_EQ(lancement(raccourci_menu()).second, donne.string());
}

TEST_F(InstallationLanceur, ne_se_copie_pas_sur_lui_meme) {
  // The launcher's place already points at the running executable, so copying would read and write
  // the same file. Installing must still succeed, keep the link and write the shortcuts.
  fs::create_symlink(*plateforme::chemin_executable(), jeu / "vornal");
  ASSERT_TRUE(installer_lanceur(jeu));
  EXPECT_TRUE(fs::is_symlink(jeu / "vornal"));
  EXPECT_TRUE(fs::exists(raccourci_bureau()));
}

TEST_F(InstallationLanceur, une_copie_impossible_ne_touche_aucun_raccourci) {
  // A non-empty folder where the launcher goes makes the copy fail. The existing desktop shortcut
  // must keep its old text, and no menu shortcut may appear.
  fs::create_directories(jeu / "vornal" / "occupe");
  ecrire_fichier(raccourci_bureau(), "ancien");
  const auto r = installer_lanceur(jeu);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().texte.starts_with("copie du launcher : ")) << r.error().texte;
  EXPECT_NE(r.error().texte.find("(os error "), std::string::npos) << r.error().texte;
  EXPECT_EQ(lire_fichier(raccourci_bureau()), "ancien");
  EXPECT_FALSE(fs::exists(raccourci_menu()));
}

TEST_F(InstallationLanceur, sans_bureau_seul_le_menu_recoit_son_raccourci) {
  fs::remove(bureau);
  // Starting from the opposite of the expected values shows that both fields are overwritten
  // rather than left as they were.
  RaccourcisEcrits ecrits{true, false};
  ASSERT_TRUE(installer_lanceur(jeu, &ecrits));
  EXPECT_TRUE(fs::exists(raccourci_menu()));
  EXPECT_FALSE(fs::exists(bureau));
  // What the player is then told: the menu, not the desktop.
  EXPECT_FALSE(ecrits.bureau);
  EXPECT_TRUE(ecrits.menu);
}

TEST_F(InstallationLanceur, dit_quels_raccourcis_ont_ete_ecrits) {
  RaccourcisEcrits ecrits;
  ASSERT_TRUE(installer_lanceur(jeu, &ecrits));
  EXPECT_TRUE(ecrits.bureau);
  EXPECT_TRUE(ecrits.menu);
  // One that fails is not counted as written.
  fs::remove(raccourci_bureau());
  // The same RaccourcisEcrits is reused, so bureau must be set back to false when the desktop
  // write fails on this second run.
  fs::create_directories(raccourci_bureau() / "occupe");
  ASSERT_FALSE(installer_lanceur(jeu, &ecrits));
  EXPECT_FALSE(ecrits.bureau);
  EXPECT_TRUE(ecrits.menu);
}

TEST_F(InstallationLanceur, reunit_les_echecs_des_deux_raccourcis) {
  fs::create_directories(raccourci_bureau() / "occupe");
  // A file in place of the applications folder makes the menu write fail too. The message is
  // "raccourcis : " followed by the desktop failure, then ", " and the menu failure.
  ecrire_fichier(donnees / "applications", "un fichier");
  const auto r = installer_lanceur(jeu);
  ASSERT_FALSE(r);
  const std::string debut_bureau = "raccourcis : " + raccourci_bureau().string() + " : ";
  EXPECT_TRUE(r.error().texte.starts_with(debut_bureau)) << r.error().texte;
  EXPECT_NE(r.error().texte.find(", " + raccourci_menu().string() + " : "), std::string::npos)
      << r.error().texte;
}

}  // namespace
}  // namespace vornal
