// The whole road a player takes, in the real launcher under Xvfb: install
// from the local update server, play the test game, get the button back.

#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "coquille/aides/bureau.hpp"
#include "coquille/aides/ecran.hpp"
#include "lanceur/reglages.hpp"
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
      if (chemin.starts_with("jeu/") || chemin.starts_with("python/") ||
          chemin.starts_with("serveur/"))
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
    return pilote->attendre_vrai(
        "return document.getElementById('libelle').textContent === " + json(texte).dump(), limite);
  }
  // What the player sees and what the launcher logged, for a failure's message.
  std::string libelle_actuel() {
    const json vu = pilote
                        ->executer(
                            "return [document.getElementById('libelle').textContent,"
                            " document.getElementById('detail').textContent,"
                            " document.getElementById('toast').textContent]")
                        .value_or(json("?"));
    std::error_code erreur;
    const fs::path journal = config / "Vornal" / "journal.txt";
    return vu.dump() + "\n" + (fs::exists(journal, erreur) ? lire_fichier(journal) : "");
  }
  void cliquer(const std::string& id) {
    ASSERT_TRUE(pilote->executer("document.getElementById(" + json(id).dump() + ").click()"));
  }
  // The X screen as the player sees it, saved for a person to look at.
  std::optional<Ecran> ecran(const std::string& nom, const std::string& condition = "true") {
    auto e = capturer_page(*bureau, *pilote,
                           fs::path(VORNAL_SORTIE_TESTS) / ("fenetre-" + nom + ".png"), condition);
    EXPECT_TRUE(e) << nom;
    return e;
  }
  // An element's box in screen pixels: left, top, right, bottom.
  std::array<int, 4> boite(const std::string& id) {
    const auto g = pilote->geometrie();
    const json r =
        pilote
            ->executer(
                "const r = document.getElementById(arguments[0]).getBoundingClientRect();"
                "return [r.left, r.top, r.right, r.bottom].map(Math.round);",
                json::array({id}))
            .value_or(json::array({0, 0, 0, 0}));
    if (!g || !r.is_array() || r.size() != 4) return {0, 0, 0, 0};
    return {g->x + r[0].get<int>(), g->y + r[1].get<int>(), g->x + r[2].get<int>(),
            g->y + r[3].get<int>()};
  }

  std::unique_ptr<ServeurMaj> serveur;
  std::unique_ptr<Bureau> bureau;
  std::unique_ptr<Pilote> pilote;
  fs::path dossier;  // where the player installs
};

TEST_F(BoutEnBout, installe_joue_et_revient) {
  ASSERT_TRUE(libelle("Installer")) << libelle_actuel();
  ecran("accueil-installer", "document.fonts.status === 'loaded'");

  cliquer("bouton-principal");
  ASSERT_TRUE(pilote->attendre_vrai("return !document.getElementById('modale').hidden", 10s));
  ecran("dialogue-installation");
  dossier = racine / "Mes jeux" / "Vornal";
  ASSERT_TRUE(pilote->executer("document.getElementById('modale-dossier').value = arguments[0]",
                               json::array({dossier.string()})));
  // The gauge is watched from the page itself: it fills while files arrive.
  // The main button's place too: it must not move whatever the zone shows.
  ASSERT_TRUE(
      pilote->executer("window.__largeurs = [];"
                       "new MutationObserver(() => "
                       "window.__largeurs.push(document.getElementById('remplissage').style.width))"
                       ".observe(document.getElementById('remplissage'), {attributes: true});"
                       "const haut = () => document.getElementById('bouton-principal').offsetTop;"
                       "window.__hauts = [haut()];"
                       "new MutationObserver(() => window.__hauts.push(haut()))"
                       ".observe(document.getElementById('zone-jouer'), {attributes: true, "
                       "childList: true, subtree: true, characterData: true});"));
  cliquer("modale-installer");

  ASSERT_TRUE(libelle("Jouer", 120s)) << libelle_actuel();
  const json largeurs = pilote->executer("return window.__largeurs").value_or(json::array());
  EXPECT_TRUE(std::any_of(largeurs.begin(), largeurs.end(), [](const json& l) {
    return l.is_string() && l != "0%" && l != "";
  })) << largeurs.dump();
  const json hauts = pilote->executer("return [...new Set(window.__hauts)]").value_or(json());
  EXPECT_EQ(hauts.size(), 1u) << "the main button moved: " << hauts.dump();
  EXPECT_TRUE(fs::exists(dossier / "jeu" / "client"));
  EXPECT_TRUE(fs::exists(dossier / "vornal")) << "the launcher copies itself into the game folder";
  if (auto image = pilote->capture()) {
    fs::create_directories(VORNAL_SORTIE_TESTS);
    std::ofstream(fs::path(VORNAL_SORTIE_TESTS) / "bout_en_bout_installe.png", std::ios::binary)
        << *image;
  }

  ecran("accueil-jouer");
  for (const char* vue : {"notes", "parametres"}) {
    ASSERT_TRUE(
        pilote->executer("document.querySelector(`.onglet[data-vue=\"${arguments[0]}\"]`).click()",
                         json::array({vue})));
    ecran(vue, "!document.getElementById('vue-" + std::string(vue) + "').hidden");
  }
  cliquer("btn-replier");
  ecran("parametres-panneau-replie",
        "document.getElementById('principal').getBoundingClientRect().right === window.innerWidth");
  cliquer("btn-deplier");
  ASSERT_TRUE(pilote->executer("document.querySelector('.onglet[data-vue=\"accueil\"]').click()"));

  // Pressed with the pointer resting on it, as a player does: the hover look
  // (moved, larger shadow) goes with the press.
  const auto b = boite("bouton-principal");
  bureau->x({"xdotool", "mousemove", std::to_string((b[0] + b[2]) / 2),
             std::to_string((b[1] + b[3]) / 2)});
  EXPECT_TRUE(pilote->attendre_vrai(
      "return document.getElementById('bouton-principal').matches(':hover');", 20s));
  ecran("accueil-jouer-survol",
        "getComputedStyle(document.getElementById('bouton-principal')).boxShadow.includes('6px')");
  cliquer("bouton-principal");
  ASSERT_TRUE(libelle("En jeu", 60s)) << libelle_actuel();
  // The launch minimises the window; the player brings it back.
  const auto id = pilote->fenetre_x();
  ASSERT_TRUE(id);
  EXPECT_TRUE(attendre_que([&] { return bureau->cachee(*id); }));
  bureau->x({"xdotool", "windowactivate", *id});
  EXPECT_TRUE(attendre_que([&] { return !bureau->cachee(*id); }));
  EXPECT_TRUE(pilote->attendre_vrai("return document.visibilityState === 'visible';", 20s));
  // No trace of the offset shadow that "Jouer" had: under the button and left
  // of it, the screen matches the background a few pixels further out.
  EXPECT_EQ(*pilote->executer(
                "return getComputedStyle(document.getElementById('bouton-principal')).boxShadow;"),
            "none");
  if (const auto e =
          ecran("en-jeu", "document.getElementById('detail').textContent === 'Bonne partie !'")) {
    int pire = 0;
    std::string ou;
    for (int x = b[0] - 8; x <= b[2]; ++x) {
      const Couleur fond = e->pixel(x, b[3] + 12);
      for (int y = b[3] + 1; y <= b[3] + 7; ++y) {
        if (const int d = ecart(e->pixel(x, y), fond); d > pire) {
          pire = d;
          ou = std::to_string(x) + "," + std::to_string(y);
        }
      }
    }
    EXPECT_LT(pire, 24) << "a trace of the shadow at " << ou;
  }
  // The installed client exits when told, as a player closing the game.
  ASSERT_TRUE(attendre_que([&] { return fs::exists(dossier / "jeu" / "env_client.txt"); }));
  std::ofstream(dossier / "jeu" / "fin") << "";
  EXPECT_TRUE(libelle("Jouer", 60s)) << libelle_actuel();
}

TEST_F(BoutEnBout, fermer_par_le_gestionnaire_de_fenetres_pendant_la_partie_reduit_la_fenetre) {
  ASSERT_TRUE(libelle("Installer")) << libelle_actuel();
  dossier = racine / "installe";
  JeuDeTest jeu(dossier);
  enregistrer_reglages({dossier.string(), 0, std::nullopt});
  const auto id = pilote->fenetre_x();
  ASSERT_TRUE(id);
  // The command's answer, for a failure's message.
  const auto lance = pilote->executer_async(
      "window.coquille.invoke('jouer', {}).then(arguments[0], arguments[0]);");
  ASSERT_TRUE(lance) << lance.error().texte;
  ASSERT_TRUE(libelle("En jeu", 60s)) << lance->dump() << "\n" << libelle_actuel();

  // The launch minimises the window; the player brings it back, then closes
  // it from the window manager.
  const auto cachee = [&] { return bureau->cachee(*id); };
  ASSERT_TRUE(attendre_que(cachee)) << "minimised by the launch";
  bureau->x({"xdotool", "windowactivate", *id});
  ASSERT_TRUE(attendre_que([&] { return !cachee(); })) << "brought back";
  ASSERT_TRUE(bureau->demander_fermeture(*id));
  EXPECT_TRUE(attendre_que(cachee)) << "minimised";
  const std::string toast =
      "Le launcher reste ouvert pendant la partie (il arrête le serveur local à la fin).";
  EXPECT_TRUE(
      pilote->attendre_vrai("const t = document.getElementById('toast');"
                            "return !t.hidden && t.textContent === " +
                                json(toast).dump() + ";",
                            30s));

  // Still there to stop the server when the game ends.
  jeu.fermer_client();
  EXPECT_TRUE(pilote->attendre_vrai(
      "return document.getElementById('libelle').textContent !== 'En jeu';", 60s))
      << libelle_actuel();
  EXPECT_TRUE(attendre_que([&] {
    for (int pid : jeu.pids_serveur())
      if (processus_vivant(pid)) return false;
    return !jeu.pids_serveur().empty();
  }));
}

}  // namespace
}  // namespace vornal::test
