/*
 * Tests construire_etat_initial, which builds the launcher's start-up snapshot from saved
 * settings, the installed game's local state, the server save file and the flags in Partage, and
 * etat_initial_vers_json, which writes it as compact JSON. The fixture puts the game under
 * racine/Jeux: sauver_dossier records that folder with notes_vues 4, installer writes the local
 * state with a given build and patch "1.2", and sauvegarde writes the save file the player name
 * comes from.
 */
#include "commandes/etat_initial.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/version.hpp"
#include "lanceur/reglages.hpp"
#include "maj/etat_local.hpp"
#include "outils/bac_a_sable.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;
using test::ecrire_fichier;

class EtatInitial_ : public test::BacASable {
 protected:
  fs::path jeu() { return racine / "Jeux"; }
  void sauver_dossier() { enregistrer_reglages({jeu().string(), 4, std::nullopt}); }
  void installer(std::uint32_t build) {
    ASSERT_TRUE(ecrire_etat_local(jeu(), EtatLocal{build, "1.2", {}, {}}));
  }
  void sauvegarde(std::string_view contenu) {
    ecrire_fichier(jeu() / "serveur" / "saves" / "compte_local_player.json", contenu);
  }
  Partage partage;
};

TEST_F(EtatInitial_, premier_demarrage_en_json_compact) {
  EXPECT_EQ(
      etat_initial_vers_json(construire_etat_initial(partage)),
      R"({"version_lanceur":")" + std::string(version_lanceur) +
          R"(","dossier":null,"dossier_defaut":")" + (home / "Vornal").string() +
          R"(","installe":false,"build_local":0,"patch_local":"","notes_vues":0,"joueur":null,"en_jeu":false,"installation_en_cours":false})");
}

TEST_F(EtatInitial_, installe_demande_un_build_et_le_client) {
  sauver_dossier();
  sauvegarde(R"({"roles":[{"name":"Zoé"}]})");
  EtatInitial e = construire_etat_initial(partage);
  // Settings and a save alone are not an installation, yet the folder, the player name and
  // notes_vues are already reported.
  EXPECT_FALSE(e.installe);
  EXPECT_EQ(e.dossier, jeu().string());
  EXPECT_EQ(e.joueur, "Zoé") << "the name needs no record of installed files";
  EXPECT_EQ(e.notes_vues, 4u);

  installer(12);
  e = construire_etat_initial(partage);
  // Local state without the client file is still not installed, and build and patch read as 0 and
  // empty until it is.
  EXPECT_FALSE(e.installe);
  EXPECT_EQ(e.build_local, 0u);
  EXPECT_EQ(e.patch_local, "");

  ecrire_fichier(jeu() / "jeu" / "client", "");
  e = construire_etat_initial(partage);
  EXPECT_TRUE(e.installe);
  EXPECT_EQ(e.build_local, 12u);
  EXPECT_EQ(e.patch_local, "1.2");

  // A local build of 0 counts as not installed even with the client present.
  installer(0);
  EXPECT_FALSE(construire_etat_initial(partage).installe);
}

TEST_F(EtatInitial_, lit_le_nom_du_joueur_de_la_sauvegarde_du_serveur) {
  sauver_dossier();
  // Only the first role's name counts, an empty name is kept, and a repeated key keeps its last
  // value; the other layouts, trailing text, bytes before the opening brace and an empty file all
  // give no name.
  const std::pair<std::string, std::optional<std::string>> cas[] = {
      {R"( {"roles":[{"name":"A"},{"name":"B"}]} )", "A"},
      {R"({"roles":[{"name":""}]})", ""},
      {R"({"roles":[{"name":"A","name":"B"}]})", "B"},
      {R"({"roles":[]})", std::nullopt},
      {R"({"roles":[{"name":3}]})", std::nullopt},
      {R"({"roles":[{},{"name":"B"}]})", std::nullopt},
      {R"({"roles":{"name":"A"}})", std::nullopt},
      {R"([{"roles":[{"name":"A"}]}])", std::nullopt},
      {R"({"roles":[{"name":"A"}]} x)", std::nullopt},
      {"\xEF\xBB\xBF{\"roles\":[{\"name\":\"A\"}]}", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [contenu, attendu] : cas) {
    sauvegarde(contenu);
    EXPECT_EQ(construire_etat_initial(partage).joueur, attendu) << contenu;
  }
}

TEST_F(EtatInitial_, rapporte_la_partie_en_cours) {
  // Flags are read from partage when the snapshot is built, and each is reported separately.
  partage.en_jeu->store(true);
  EXPECT_TRUE(construire_etat_initial(partage).en_jeu);
}

TEST_F(EtatInitial_, rapporte_l_installation_en_cours) {
  partage.installation_en_cours = true;
  const auto e = construire_etat_initial(partage);
  EXPECT_TRUE(e.installation_en_cours);
  EXPECT_FALSE(e.en_jeu);
  EXPECT_TRUE(
      nlohmann::json::parse(etat_initial_vers_json(e))["installation_en_cours"].get<bool>());
}

}  // namespace
}  // namespace vornal
