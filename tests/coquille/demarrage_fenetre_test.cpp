// The windowed start when the shell cannot be built (no display at all).

#include <gtest/gtest.h>

#include "coquille/aides/processus.hpp"
#include "outils/bac_a_sable.hpp"

namespace vornal::test {
namespace {

class DemarrageFenetre : public BacASable {};

TEST_F(DemarrageFenetre, sans_affichage_ecrit_la_ligne_de_demarrage_puis_sort_en_101) {
  definir_env("DISPLAY", std::nullopt);
  definir_env("WAYLAND_DISPLAY", std::nullopt);
  const auto erreurs = tmp / "erreurs.txt";
  Processus p({"sh", "-c", std::string("exec '") + VORNAL_PROGRAMME + "' 2>'" +
                               erreurs.string() + "'"});
  ASSERT_TRUE(p.lance());
  EXPECT_EQ(p.attendre(std::chrono::seconds(60)), 101);
  EXPECT_TRUE(lire_fichier(erreurs).starts_with("lanceur Vornal: ")) << lire_fichier(erreurs);
  const auto journal = lire_fichier(config / "Vornal" / "journal.txt");
  EXPECT_NE(journal.find("] lanceur 0.1.5 demarre\n"), std::string::npos) << journal;
  EXPECT_EQ(journal.find("demarre"), journal.rfind("demarre"));  // exactly one line
}

}  // namespace
}  // namespace vornal::test
