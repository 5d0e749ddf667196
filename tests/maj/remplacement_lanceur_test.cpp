/*
 * Drives echanger_lanceur, which puts vornal.new in place of vornal and keeps the previous
 * launcher as vornal.old, on an ordinary folder and on exFAT. A hook called at each EtapeEchange
 * lets a child process be killed at that step. The test then checks that the program's path still
 * holds a whole launcher and that a second call finishes what remains.
 */
#include "maj/remplacement_lanceur.hpp"

#include <gtest/gtest.h>

#include <csignal>

#include "outils/bac_a_sable.hpp"
#include "outils/enfant_lie.hpp"
#include "outils/volume_exfat.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;
using test::ecrire_fichier;
using test::lire_fichier;

class EchangerLanceur : public test::BacASable {
 protected:
  void SetUp() override {
    BacASable::SetUp();
    preparer(racine / "bin");
  }
  // Resets the folder, so each case starts from an executable old launcher named vornal with the
  // new one beside it as vornal.new.
  void preparer(const fs::path& dossier) {
    fs::remove_all(dossier);
    fs::create_directories(dossier);
    executable = dossier / "vornal";
    nouveau = dossier / "vornal.new";
    ecrire_fichier(executable, ancien_contenu);
    fs::permissions(executable, fs::perms::owner_all);
    ecrire_fichier(nouveau, nouveau_contenu);
  }

  // Which launcher the file holds, whole: compared, not printed.
  std::string lanceur(const fs::path& fichier) const {
    const std::string contenu = lire_fichier(fichier);
    if (contenu == ancien_contenu) return "ancien";
    if (contenu == nouveau_contenu) return "nouveau";
    return "ni l'un ni l'autre (" + std::to_string(contenu.size()) + " octets)";
  }

  // The two contents differ in both bytes and size, so a torn or mixed file is reported as neither
  // launcher, with its byte count.
  const std::string ancien_contenu = "#!/bin/sh\nexit 0\n" + std::string(100'000, 'a');
  const std::string nouveau_contenu = "#!/bin/sh\nexit 1\n" + std::string(200'000, 'n');
  fs::path executable, nouveau;
};

TEST_F(EchangerLanceur, garde_l_ancien_en_second_nom_et_met_le_nouveau_en_place) {
  ASSERT_TRUE(echanger_lanceur(executable, nouveau));
  EXPECT_EQ(lanceur(executable), "nouveau");
  EXPECT_NE(fs::status(executable).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(lanceur(racine / "bin/vornal.old"), "ancien");
  EXPECT_FALSE(fs::exists(nouveau));
}

// Killed after any step, the program's name holds one whole launcher: the
// old one until the rename, the new one after it.
TEST_F(EchangerLanceur, tue_a_chaque_etape_le_nom_garde_un_lanceur_entier) {
  const EtapeEchange etapes[] = {EtapeEchange::nouveau_pret, EtapeEchange::ancien_retire,
                                 EtapeEchange::ancien_garde, EtapeEchange::nouveau_en_place};
  for (const EtapeEchange arret : etapes) {
    SCOPED_TRACE(static_cast<int>(arret));
    preparer(racine / "bin");
    // A vornal.old left over from an earlier update must not stop the swap.
    ecrire_fichier(racine / "bin/vornal.old", "reste d'une mise a jour");
    const auto fin = test::dans_un_enfant([&] {
      (void)echanger_lanceur(executable, nouveau, [arret](EtapeEchange e) {
        // SIGKILL cannot be caught, so the child dies at that step with no cleanup, as a power
        // loss or an outside kill would leave it.
        if (e == arret) std::raise(SIGKILL);
      });
      return 0;
    });
    ASSERT_EQ(fin.signal, SIGKILL);
    EXPECT_EQ(lanceur(executable), arret == EtapeEchange::nouveau_en_place ? "nouveau" : "ancien");
    // What is left is finished by the next update or start.
    if (fs::exists(nouveau)) {
      ASSERT_TRUE(echanger_lanceur(executable, nouveau));
      EXPECT_EQ(lanceur(executable), "nouveau");
    }
  }
}

TEST_F(EchangerLanceur, sans_nouveau_lanceur_rien_n_est_touche) {
  fs::remove(nouveau);
  const auto r = echanger_lanceur(executable, nouveau);
  ASSERT_FALSE(r);
  // The missing file is reported before anything changes, so no vornal.old appears and vornal
  // keeps the old launcher.
  EXPECT_EQ(r.error().texte, "mise à jour du launcher : No such file or directory (os error 2)");
  EXPECT_EQ(lanceur(executable), "ancien");
  EXPECT_FALSE(fs::exists(racine / "bin/vornal.old"));
}

// exFAT has no hard links: the old launcher is kept by a copy.
TEST_F(EchangerLanceur, sans_liens_durs_l_ancien_est_garde_par_une_copie) {
  auto volume = test::VolumeExfat::monter(racine / "exfat.img", racine / "exfat");
  // Mounting the image needs support from the platform, so the case is skipped where the mount
  // fails.
  if (!volume) GTEST_SKIP() << "pas d'exFAT monte ici (" << volume.error().texte << ")";
  preparer(racine / "exfat" / "bin");
  ASSERT_TRUE(echanger_lanceur(executable, nouveau));
  EXPECT_EQ(lanceur(executable), "nouveau");
  EXPECT_EQ(lanceur(racine / "exfat/bin/vornal.old"), "ancien");
  EXPECT_FALSE(fs::exists(nouveau));
}

}  // namespace
}  // namespace vornal
