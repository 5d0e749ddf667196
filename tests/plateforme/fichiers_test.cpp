#include "plateforme/fichiers.hpp"

#include <gtest/gtest.h>

#include "outils/bac_a_sable.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;

class EcrireFichier : public test::BacASable {};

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
    EXPECT_EQ(*modif, plateforme::modif_fichier(chemin));
  }
}

TEST_F(EcrireFichier, nomme_l_etape_qui_echoue) {
  const auto manquant = plateforme::ecrire_fichier(racine / "absent" / "objet", "abc", false);
  ASSERT_FALSE(manquant.has_value());
  EXPECT_EQ(manquant.error().texte,
            texte_erreur_systeme(std::make_error_code(std::errc::no_such_file_or_directory)));

  // Writes to /dev/full fail with "no space left"; the link keeps the device
  // itself out of reach.
  fs::create_symlink("/dev/full", racine / "plein");
  const auto plein = plateforme::ecrire_fichier(racine / "plein", "abc", false);
  ASSERT_FALSE(plein.has_value());
  EXPECT_EQ(
      plein.error().texte,
      "ecriture : " + texte_erreur_systeme(std::make_error_code(std::errc::no_space_on_device)));
}

}  // namespace
}  // namespace vornal
