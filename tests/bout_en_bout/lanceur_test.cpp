// The whole road a player takes, in the real launcher under Xvfb: install
// from the local update server, play the test game, get the button back.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "coquille/aides/bureau.hpp"
#include "outils/bac_a_sable.hpp"
#include "outils/jeu_de_test.hpp"
#include "outils/publication.hpp"
#include "outils/serveur_maj.hpp"

namespace vornal::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

class BoutEnBout : public BacASable {
 protected:
  void SetUp() override {
    BacASable::SetUp();
    // The test game, published file by file as the launcher will install it.
    JeuDeTest source(racine / "source");
    std::vector<std::pair<std::string, std::string>> fichiers;
    for (const auto& entree : fs::recursive_directory_iterator(source.dossier())) {
      if (!entree.is_regular_file()) continue;
      const std::string chemin = fs::relative(entree.path(), source.dossier()).generic_string();
      if (chemin.starts_with("jeu/") || chemin.starts_with("python/") || chemin.starts_with("serveur/"))
        fichiers.emplace_back(chemin, lire_fichier(entree.path()));
    }
    publier_jeu(racine / "depot", 3, fichiers);
    serveur = std::make_unique<ServeurMaj>(racine / "depot");
    ASSERT_NE(serveur->port(), 0);
    definir_env("VORNAL_ADRESSE", serveur->adresse());

    bureau = std::make_unique<Bureau>();
    ASSERT_FALSE(bureau->erreur()) << *bureau->erreur();
    pilote = std::make_unique<Pilote>(*bureau, VORNAL_PROGRAMME);
    ASSERT_FALSE(pilote->erreur()) << *pilote->erreur();
  }
  void TearDown() override {
    // A failure may leave the installed game running: its client is told to
    // exit and whatever still works in its server folder is killed.
    std::error_code erreur;
    if (fs::is_directory(dossier / "jeu", erreur)) std::ofstream(dossier / "jeu" / "fin") << "";
    tuer_serveur(dossier);
    pilote.reset();
    bureau.reset();
    serveur.reset();
    BacASable::TearDown();
  }

  bool libelle(const std::string& texte, std::chrono::seconds limite = 60s) {
    return pilote->attendre_vrai("return document.getElementById('libelle').textContent === " + json(texte).dump(),
                                 limite);
  }
  std::string libelle_actuel() {
    return pilote->executer("return document.getElementById('libelle').textContent").value_or(json("?")).dump();
  }
  void cliquer(const std::string& id) {
    ASSERT_TRUE(pilote->executer("document.getElementById(" + json(id).dump() + ").click()"));
  }

  std::unique_ptr<ServeurMaj> serveur;
  std::unique_ptr<Bureau> bureau;
  std::unique_ptr<Pilote> pilote;
  fs::path dossier;  // where the player installs
};

TEST_F(BoutEnBout, installe_joue_et_revient) {
  ASSERT_TRUE(libelle("Installer")) << libelle_actuel();

  cliquer("bouton-principal");
  ASSERT_TRUE(pilote->attendre_vrai("return !document.getElementById('modale').hidden", 10s));
  dossier = racine / "Mes jeux" / "Vornal";
  ASSERT_TRUE(pilote->executer("document.getElementById('modale-dossier').value = arguments[0]",
                               json::array({dossier.string()})));
  // The gauge is watched from the page itself: it fills while files arrive.
  ASSERT_TRUE(pilote->executer(
      "window.__largeurs = [];"
      "new MutationObserver(() => window.__largeurs.push(document.getElementById('remplissage').style.width))"
      ".observe(document.getElementById('remplissage'), {attributes: true});"));
  cliquer("modale-installer");

  ASSERT_TRUE(libelle("Jouer", 120s)) << libelle_actuel();
  const json largeurs = pilote->executer("return window.__largeurs").value_or(json::array());
  EXPECT_TRUE(std::any_of(largeurs.begin(), largeurs.end(),
                          [](const json& l) { return l.is_string() && l != "0%" && l != ""; }))
      << largeurs.dump();
  EXPECT_TRUE(fs::exists(dossier / "jeu" / "client"));
  EXPECT_TRUE(fs::exists(dossier / "vornal")) << "the launcher copies itself into the game folder";
  if (auto image = pilote->capture()) {
    fs::create_directories(VORNAL_SORTIE_TESTS);
    std::ofstream(fs::path(VORNAL_SORTIE_TESTS) / "bout_en_bout_installe.png", std::ios::binary) << *image;
  }

  cliquer("bouton-principal");
  ASSERT_TRUE(libelle("En jeu", 60s)) << libelle_actuel();
  // The installed client exits when told, as a player closing the game.
  ASSERT_TRUE(attendre_que([&] { return fs::exists(dossier / "jeu" / "env_client.txt"); }));
  std::ofstream(dossier / "jeu" / "fin") << "";
  EXPECT_TRUE(libelle("Jouer", 60s)) << libelle_actuel();
}

}  // namespace
}  // namespace vornal::test
