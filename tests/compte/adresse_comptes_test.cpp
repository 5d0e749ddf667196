/*
 * Tests how the accounts-service base address is chosen and remembered. resoudre_api_comptes takes
 * the VORNAL_API variable first. Otherwise it keeps an https proposal, stores it in reglages.json
 * under the sandbox's config folder, and falls back on the stored one when there is no usable
 * proposal. base_api_comptes reads the address from the manifest held in Partage. Trailing slashes
 * are trimmed in every case shown.
 */
#include "compte/adresse_comptes.hpp"

#include <gtest/gtest.h>

#include "commandes/base_api_comptes.hpp"
#include "lanceur/reglages.hpp"
#include "outils/bac_a_sable.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;
using test::ecrire_fichier;
using test::lire_fichier;

class AdresseComptes : public test::BacASable {
 protected:
  fs::path fichier() { return config / "Vornal" / "reglages.json"; }
  void retenir(std::optional<std::string> adresse) {
    // Stores settings with folder "/d", value 3 and the given address; later checks show that "/d"
    // survives when the address is rewritten.
    enregistrer_reglages({"/d", 3, std::move(adresse)});
  }
};

TEST_F(AdresseComptes, la_variable_l_emporte_sans_toucher_aux_reglages) {
  definir_env("VORNAL_API", "http://127.0.0.1:9/v///");
  // Trailing slashes are trimmed ("…/v///" becomes "…/v"), the variable may use plain http, and it
  // wins over the proposal without creating the settings file.
  EXPECT_EQ(resoudre_api_comptes("https://proposee"), "http://127.0.0.1:9/v");
  EXPECT_FALSE(fs::exists(fichier()));
  for (const char* ignoree :
       {"HTTPS://x", "ftp://x", "htt", "", "http://\xC3(", "http://x\xED\xA0\x80"}) {
    definir_env("VORNAL_API", ignoree);
    // With no proposal, each of these variable values yields no address.
    EXPECT_EQ(resoudre_api_comptes(std::nullopt), std::nullopt) << ignoree;
  }
}

TEST_F(AdresseComptes, retient_une_proposition_https_seulement) {
  EXPECT_EQ(resoudre_api_comptes(std::nullopt), std::nullopt);
  // Without stored settings, a plain http proposal is refused and nothing is written.
  EXPECT_EQ(resoudre_api_comptes("http://non"), std::nullopt);
  EXPECT_FALSE(fs::exists(fichier()));

  retenir(std::nullopt);
  EXPECT_EQ(resoudre_api_comptes("https://comptes.fr//"), "https://comptes.fr");
  EXPECT_EQ(lire_reglages().api_comptes, "https://comptes.fr");
  EXPECT_EQ(lire_reglages().dossier, "/d");

  EXPECT_EQ(resoudre_api_comptes("http://autre"), "https://comptes.fr")
      << "a plain http proposal is never used";
  EXPECT_EQ(resoudre_api_comptes(std::nullopt), "https://comptes.fr")
      << "no proposal keeps the remembered one";
}

TEST_F(AdresseComptes, une_proposition_identique_ne_reecrit_pas_les_reglages) {
  retenir("https://comptes.fr");
  // The file is made owner-read-only and its write time noted, so any rewrite would show in either
  // value.
  fs::permissions(fichier(), fs::perms::owner_read);
  const auto avant = fs::last_write_time(fichier());
  // A save replaces the file by a new one with default permissions.
  EXPECT_EQ(resoudre_api_comptes("https://comptes.fr/"), "https://comptes.fr");
  EXPECT_EQ(fs::last_write_time(fichier()), avant);
  EXPECT_EQ(fs::status(fichier()).permissions(), fs::perms::owner_read) << "the file was rewritten";
}

TEST_F(AdresseComptes, https_seul_devient_https_deux_points) {
  EXPECT_EQ(resoudre_api_comptes("https://"), "https:");
  EXPECT_EQ(lire_reglages().api_comptes, "https:");
}

TEST_F(AdresseComptes, des_reglages_illisibles_gardent_seulement_la_nouvelle_adresse) {
  ecrire_fichier(fichier(), "{");
  EXPECT_EQ(resoudre_api_comptes("https://comptes.fr"), "https://comptes.fr");
  // The unreadable file is replaced by settings holding only the new address, with the folder
  // unset and 0 as the number.
  EXPECT_EQ(lire_fichier(fichier()), texte_reglages({std::nullopt, 0, "https://comptes.fr"}));
}

TEST_F(AdresseComptes, la_base_vient_du_manifeste_garde) {
  Partage partage;
  // No manifest yet gives no address, and neither does a manifest without accounts.
  EXPECT_EQ(base_api_comptes(partage), std::nullopt);
  {
    auto manifeste = partage.manifeste.verrouiller();
    *manifeste = std::make_shared<const Manifeste>();
  }
  EXPECT_EQ(base_api_comptes(partage), std::nullopt);
  Manifeste avec_comptes;
  avec_comptes.comptes = InfosComptes{"https://du.manifeste/"};
  *partage.manifeste.verrouiller() = std::make_shared<const Manifeste>(std::move(avec_comptes));
  EXPECT_EQ(base_api_comptes(partage), "https://du.manifeste");
  *partage.manifeste.verrouiller() = std::make_shared<const Manifeste>();
  // Once known, the address is kept when a later manifest lacks accounts.
  EXPECT_EQ(base_api_comptes(partage), "https://du.manifeste")
      << "a manifest without accounts keeps the address";
}

}  // namespace
}  // namespace vornal
