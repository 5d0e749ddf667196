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
  void preparer(const fs::path& dossier) {
    fs::remove_all(dossier);
    fs::create_directories(dossier);
    executable = dossier / "vornal";
    nouveau = dossier / "vornal.new";
    ecrire_fichier(executable, ancien_contenu);
    fs::permissions(executable, fs::perms::owner_all);
    ecrire_fichier(nouveau, nouveau_contenu);
  }

  const std::string ancien_contenu = "#!/bin/sh\nexit 0\n" + std::string(100'000, 'a');
  const std::string nouveau_contenu = "#!/bin/sh\nexit 1\n" + std::string(200'000, 'n');
  fs::path executable, nouveau;
};

TEST_F(EchangerLanceur, garde_l_ancien_en_second_nom_et_met_le_nouveau_en_place) {
  ASSERT_TRUE(echanger_lanceur(executable, nouveau));
  EXPECT_EQ(lire_fichier(executable), nouveau_contenu);
  EXPECT_NE(fs::status(executable).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(lire_fichier(racine / "bin/vornal.old"), ancien_contenu);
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
    ecrire_fichier(racine / "bin/vornal.old", "reste d'une mise a jour");
    const auto fin = test::dans_un_enfant([&] {
      (void)echanger_lanceur(executable, nouveau, [arret](EtapeEchange e) {
        if (e == arret) std::raise(SIGKILL);
      });
      return 0;
    });
    ASSERT_EQ(fin.signal, SIGKILL);
    EXPECT_EQ(lire_fichier(executable),
              arret == EtapeEchange::nouveau_en_place ? nouveau_contenu : ancien_contenu);
    // What is left is finished by the next update or start.
    if (fs::exists(nouveau)) {
      ASSERT_TRUE(echanger_lanceur(executable, nouveau));
      EXPECT_EQ(lire_fichier(executable), nouveau_contenu);
    }
  }
}

TEST_F(EchangerLanceur, sans_nouveau_lanceur_rien_n_est_touche) {
  fs::remove(nouveau);
  const auto r = echanger_lanceur(executable, nouveau);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "mise à jour du launcher : No such file or directory (os error 2)");
  EXPECT_EQ(lire_fichier(executable), ancien_contenu);
  EXPECT_FALSE(fs::exists(racine / "bin/vornal.old"));
}

// exFAT has no hard links: the old launcher is kept by a copy.
TEST_F(EchangerLanceur, sans_liens_durs_l_ancien_est_garde_par_une_copie) {
  auto volume = test::VolumeExfat::monter(racine / "exfat.img", racine / "exfat");
  if (!volume) GTEST_SKIP() << "pas d'exFAT monte ici (" << volume.error() << ")";
  preparer(racine / "exfat" / "bin");
  ASSERT_TRUE(echanger_lanceur(executable, nouveau));
  EXPECT_EQ(lire_fichier(executable), nouveau_contenu);
  EXPECT_EQ(lire_fichier(racine / "exfat/bin/vornal.old"), ancien_contenu);
  EXPECT_FALSE(fs::exists(nouveau));
}

}  // namespace
}  // namespace vornal
