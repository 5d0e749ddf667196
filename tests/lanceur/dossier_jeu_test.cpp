#include "lanceur/dossier_jeu.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "outils/bac_a_sable.hpp"
#include "outils/enfant_lie.hpp"
#include "outils/plantes.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;
using test::ecrire_fichier;

class DossierJeu : public test::BacASable {};

TEST_F(DossierJeu, refuse_les_dossiers_incomplets) {
  // The example is the default folder of this platform as the player types it.
  const std::string message =
      "Choisissez un dossier complet, par exemple " + (home / "Vornal").string() + ".";
  ASSERT_TRUE(message.starts_with("Choisissez un dossier complet, par exemple /"));
  for (const char* texte : {"", "Jeux", "C:Jeux", "C:\\Jeux", "/ab", "./x/y"}) {
    const auto r = valider_dossier(texte);
    ASSERT_FALSE(r) << texte;
    EXPECT_EQ(r.error().texte, message) << texte;
  }
  // Without HOME, the home the user database gives.
  definir_env("HOME", std::nullopt);
  const passwd* compte = ::getpwuid(::geteuid());
  ASSERT_NE(compte, nullptr);
  EXPECT_EQ(valider_dossier("Jeux").error().texte,
            "Choisissez un dossier complet, par exemple " +
                (fs::path(compte->pw_dir) / "Vornal").string() + ".");
}

TEST_F(DossierJeu, refuse_un_nul_dans_le_chemin_sans_rien_creer) {
  const std::string message =
      "Choisissez un dossier complet, par exemple " + (home / "Vornal").string() + ".";
  const std::string base = racine.string();
  for (const std::string& texte :
       {base + "/nul" + std::string(1, '\0') + "suite", base + "/nul" + std::string(1, '\0'),
        base + "/nul/" + std::string(1, '\0') + "/jeu", std::string(1, '\0') + base + "/nul"}) {
    const auto r = valider_dossier(fs::path(texte));
    ASSERT_FALSE(r) << texte.size();
    EXPECT_EQ(r.error().texte, message);
    EXPECT_FALSE(fs::exists(racine / "nul")) << texte.size();
  }
}

TEST_F(DossierJeu, cree_le_dossier_et_ne_laisse_pas_le_fichier_d_essai) {
  const fs::path dossier = racine / "nouveau" / "Jeux été";
  ASSERT_TRUE(valider_dossier(dossier));
  EXPECT_TRUE(fs::is_directory(dossier / "lanceur"));
  EXPECT_FALSE(fs::exists(dossier / "lanceur" / ".ecriture"));
  ASSERT_TRUE(valider_dossier(dossier)) << "an existing folder is fine too";
}

TEST_F(DossierJeu, dit_pourquoi_le_dossier_ne_peut_pas_etre_cree) {
  ecrire_fichier(racine / "été", "un fichier");
  const fs::path dossier = racine / "été" / "jeu";
  const auto r = valider_dossier(dossier);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().texte, "Impossible de créer le dossier " + dossier.string() +
                                 " : Not a directory (os error 20)");
}

TEST_F(DossierJeu, refuse_un_dossier_ou_l_on_ne_peut_pas_ecrire) {
  // A folder in the place of the test file cannot be written, even by root.
  const fs::path dossier = racine / "plein";
  fs::create_directories(dossier / "lanceur" / ".ecriture" / "x");
  const auto r = valider_dossier(dossier);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().texte,
            "Impossible d'écrire dans " + dossier.string() + " : choisissez un autre dossier.");
}

TEST_F(DossierJeu, le_fichier_d_essai_ne_suit_aucun_lien_ni_n_attend_une_fifo) {
  const fs::path dehors = racine / "dehors";
  const std::string contenu = "a garder tel quel\n";
  ecrire_fichier(dehors, contenu);
  const fs::path dossier = racine / "Vornal";
  const fs::path essai = dossier / "lanceur" / ".ecriture";
  for (const test::Plante plante : test::plantes_dehors) {
    SCOPED_TRACE(test::nom_plante(plante));
    fs::create_directories(essai.parent_path());
    ASSERT_TRUE(test::planter(plante, essai, dehors));
    // In a child with a bound: an open that waits on the FIFO fails the test.
    const auto fin = test::dans_un_enfant([&] { return valider_dossier(dossier) ? 0 : 1; });
    EXPECT_TRUE(fin.a_fini) << "waited on the FIFO";
    EXPECT_EQ(fin.code, 0);
    EXPECT_EQ(test::lire_fichier(dehors), contenu);
    EXPECT_FALSE(fs::exists(fs::symlink_status(essai)));
    fs::remove(essai);
  }
}

TEST_F(DossierJeu, propose_le_dossier_prefere_sans_le_laisser) {
  EXPECT_EQ(dossier_par_defaut(), (home / "Vornal").string());
  EXPECT_FALSE(fs::exists(home / "Vornal"));
}

TEST_F(DossierJeu, propose_le_dossier_prefere_meme_quand_c_est_un_fichier) {
  ecrire_fichier(home / "Vornal", "x");
  EXPECT_EQ(dossier_par_defaut(), (home / "Vornal").string());
  EXPECT_FALSE(valider_dossier(home / "Vornal"));
}

TEST_F(DossierJeu, se_replie_sur_les_donnees_locales_sans_rien_creer) {
  // HOME below a file: the preferred folder cannot be created.
  ecrire_fichier(racine / "fichier", "x");
  definir_env("HOME", (racine / "fichier" / "home").string());
  EXPECT_EQ(dossier_par_defaut(), (donnees / "Vornal").string());
  EXPECT_FALSE(fs::exists(donnees / "Vornal"));

  definir_env("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(dossier_par_defaut(), (racine / "fichier" / "home" / ".local/share/Vornal").string());
}

TEST_F(DossierJeu, ne_propose_ni_le_dossier_de_donnees_ni_un_dossier_que_d_autres_ecrivent) {
  // XDG_CONFIG_HOME on the home: the launcher's own files are in <home>/Vornal.
  definir_env("XDG_CONFIG_HOME", home.string());
  EXPECT_EQ(dossier_par_defaut(), (donnees / "Vornal").string());
  // The local data in a folder all may write (as /tmp): another user could
  // make the folder first, and the player would install into hers.
  const fs::path commun = racine / "commun";
  fs::create_directories(commun);
  fs::permissions(commun, fs::perms::all | fs::perms::sticky_bit);
  definir_env("XDG_DATA_HOME", commun.string());
  EXPECT_EQ(dossier_par_defaut(), "") << "nothing safe to offer";
  EXPECT_FALSE(fs::exists(commun / "Vornal"));

  definir_env("XDG_CONFIG_HOME", config.string());
  EXPECT_EQ(dossier_par_defaut(), (home / "Vornal").string());
  // A home all may write is passed over for the local data folder.
  const fs::path locales = racine / "locales";
  fs::create_directories(locales);
  definir_env("XDG_DATA_HOME", locales.string());
  fs::permissions(home, fs::perms::all);
  EXPECT_EQ(dossier_par_defaut(), (locales / "Vornal").string());
  EXPECT_FALSE(fs::exists(home / "Vornal"));
}

}  // namespace
}  // namespace vornal
