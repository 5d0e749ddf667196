// The page as a player sees it in the real window (WebKitGTK under Xvfb),
// read from the X screen: the account screen's check boxes, the toast and
// the sheets at the window's minimum size.

#include <gtest/gtest.h>

#include <memory>

#include "coquille/aides/bureau.hpp"
#include "coquille/aides/ecran.hpp"
#include "outils/bac_a_sable.hpp"
#include "outils/double_comptes.hpp"

namespace vornal::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

class FenetreJoueur : public BacASable {
 protected:
  void SetUp() override {
    BacASable::SetUp();
    // No update server answers (a closed port): the launcher is offline and
    // the accounts double makes it ask for an account first.
    definir_env("VORNAL_ADRESSE", "http://127.0.0.1:9");
    comptes = std::make_unique<DoubleComptes>();
    ASSERT_TRUE(comptes->pret());
    comptes->creer_compte("Nebula", "nebula@vornal.test", "motdepasse1");
    definir_env("VORNAL_API", comptes->adresse());
    bureau = std::make_unique<Bureau>();
    ASSERT_FALSE(bureau->erreur()) << *bureau->erreur();
    pilote = std::make_unique<Pilote>(*bureau, VORNAL_PROGRAMME);
    ASSERT_FALSE(pilote->erreur()) << *pilote->erreur();
    ASSERT_TRUE(pilote->attendre_vrai("return !document.getElementById('ecran-compte').hidden;"));
  }
  void TearDown() override {
    pilote.reset();
    bureau.reset();
    comptes.reset();
    BacASable::TearDown();
  }

  std::optional<Ecran> ecran(const std::string& nom, const std::string& condition = "true") {
    auto e =
        capturer_page(*bureau, *pilote, fs::path(VORNAL_SORTIE_TESTS) / ("fenetre-" + nom + ".png"),
                      "document.fonts.status === 'loaded' && " + condition);
    EXPECT_TRUE(e) << nom;
    return e;
  }

  // The box of the first element the selector finds, in screen pixels:
  // left, top, right, bottom.
  std::array<int, 4> boite(const std::string& selecteur) {
    const auto g = pilote->geometrie();
    const auto r = pilote->executer(
        "const r = document.querySelector(arguments[0]).getBoundingClientRect();"
        "return [r.left, r.top, r.right, r.bottom].map(Math.round);",
        json::array({selecteur}));
    if (!g || !r || !r->is_array() || r->size() != 4) return {0, 0, 0, 0};
    return {g->x + (*r)[0].get<int>(), g->y + (*r)[1].get<int>(), g->x + (*r)[2].get<int>(),
            g->y + (*r)[3].get<int>()};
  }

  void se_connecter() {
    ASSERT_TRUE(
        pilote->executer("const f = document.getElementById('f-connexion');"
                         "f.querySelector('input[name=email]').value = 'nebula@vornal.test';"
                         "f.querySelector('input[name=mot_de_passe]').value = 'motdepasse1';"
                         "f.requestSubmit();"));
    ASSERT_TRUE(pilote->attendre_vrai("return document.getElementById('ecran-compte').hidden;"));
  }

  std::unique_ptr<DoubleComptes> comptes;
  std::unique_ptr<Bureau> bureau;
  std::unique_ptr<Pilote> pilote;
};

TEST_F(FenetreJoueur, les_cases_a_cocher_ont_un_bord_visible_au_repos_et_le_fond_or_cochees) {
  const std::string rester = "#f-connexion input[name=rester]";
  EXPECT_EQ(*pilote->executer("const s = getComputedStyle(document.querySelector(arguments[0]));"
                              "return [s.appearance || s.webkitAppearance, s.borderTopWidth];",
                              json::array({rester})),
            json::array({"none", "1px"}));
  // "Rester connecté", ticked at load: gold inside, away from the tick.
  if (const auto e = ecran("compte-connexion")) {
    const auto b = boite(rester);
    EXPECT_LE(ecart(e->pixel(b[0] + 3, b[1] + 3), {243, 188, 43}), 12)
        << e->pixel(b[0] + 3, b[1] + 3)[0] << "," << e->pixel(b[0] + 3, b[1] + 3)[1];
  }

  // The conditions box of the sign-up form, unticked: a light border on the
  // card, and inside the card's own dark blue, not a black square.
  ASSERT_TRUE(
      pilote->executer("document.querySelector('#f-connexion [data-aller=inscription]').click()"));
  const std::string conditions = "#f-inscription input[name=conditions]";
  ASSERT_TRUE(pilote->attendre_vrai(
      "return !document.querySelector('#f-inscription [data-champ=conditions]').hidden;"));
  if (const auto e = ecran("compte-inscription")) {
    const auto b = boite(conditions);
    const int milieu = (b[1] + b[3]) / 2;
    const Couleur carte = e->pixel(b[0] - 14, milieu);
    const Couleur bord = e->pixel(b[0], milieu);
    const Couleur dedans = e->pixel(b[0] + 7, milieu);
    EXPECT_GE(ecart(bord, carte), 60) << "border " << bord[0] << "," << bord[1] << "," << bord[2];
    EXPECT_LE(ecart(dedans, carte), 24)
        << "inside " << dedans[0] << "," << dedans[1] << "," << dedans[2];
  }
  ASSERT_TRUE(
      pilote->executer("document.querySelector(arguments[0]).click()", json::array({conditions})));
  if (const auto e = ecran("compte-inscription-conditions-cochees",
                           "document.querySelector('" + conditions + "').checked")) {
    const auto b = boite(conditions);
    EXPECT_LE(ecart(e->pixel(b[0] + 3, b[1] + 3), {243, 188, 43}), 12);
  }
}

TEST_F(FenetreJoueur, a_la_taille_minimale_le_toast_laisse_la_zone_de_jeu_et_le_panneau) {
  se_connecter();
  const auto id = pilote->fenetre_x();
  ASSERT_TRUE(id);
  bureau->x({"xdotool", "windowsize", *id, "1100", "660"});
  ASSERT_TRUE(
      pilote->attendre_vrai("return window.innerWidth === 1100 && window.innerHeight === 660;"));
  // Offline and not installed: the status explains why on two lines.
  ASSERT_TRUE(pilote->attendre_vrai(
      "return document.getElementById('detail').textContent.startsWith('Installation impossible : "
      "')"
      " && document.getElementById('detail').offsetHeight > 30;"))
      << pilote->executer("return document.getElementById('detail').textContent;").value_or(json());
  // The page's own module, the instance the page runs.
  EXPECT_EQ(*pilote->executer_async(
                "const fin = arguments[arguments.length - 1];"
                "import('./app.js').then((app) => {"
                "  app.toast('Impossible de joindre le serveur de mises à jour : Connection "
                "refused (os error 111), "
                "nouvel essai au prochain démarrage du launcher.');"
                // Kept on screen for the checks and the picture, whatever they take.
                "  clearTimeout(app.minuteurToast);"
                "  fin(true);"
                "}, (e) => fin(String(e)));"),
            true);
  const std::string sans_croisement =
      "const r = (id) => document.getElementById(id).getBoundingClientRect();"
      "const croise = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top "
      "< a.bottom;"
      "const t = r('toast');"
      "return !croise(t, r('zone-jouer')) && (document.body.classList.contains('amis-replies') || "
      "!croise(t, r('amis')))"
      " && t.left >= 0 && t.right <= innerWidth;";
  EXPECT_EQ(*pilote->executer(sans_croisement), true);
  ecran("accueil-1100x660", "!document.getElementById('toast').hidden");
  ASSERT_TRUE(pilote->executer("document.getElementById('btn-replier').click()"));
  EXPECT_TRUE(pilote->attendre_vrai("return document.getAnimations().length === 0;"));
  EXPECT_EQ(*pilote->executer(sans_croisement), true);

  // Folded panel: the sheets keep the same margin on both sides.
  ASSERT_TRUE(pilote->executer("document.querySelector('.onglet[data-vue=parametres]').click()"));
  const auto marges = pilote->executer(
      "const f = document.querySelector('#vue-parametres .feuille').getBoundingClientRect();"
      "return [f.left, innerWidth - f.right];");
  ecran("parametres-1100x660-panneau-replie",
        "document.querySelector('#vue-parametres .feuille').getBoundingClientRect().right === "
        "innerWidth - 56");
  EXPECT_TRUE(pilote->attendre_vrai(
      "const f = document.querySelector('#vue-parametres .feuille').getBoundingClientRect();"
      "return f.left === 56 && innerWidth - f.right === 56;"))
      << marges.value_or(json()).dump();
}

}  // namespace
}  // namespace vornal::test
