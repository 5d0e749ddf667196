// A right-click in the real window: no browser menu over the page; a text
// field keeps its editing menu and keeps working.

#include <gtest/gtest.h>

#include "coquille/aides/fenetre_pilotee.hpp"
#include "outils/jeu_de_test.hpp"

namespace vornal::test {
namespace {

using nlohmann::json;

class MenuContextuel : public FenetrePilotee {
 protected:
  // The centre of the element in screen pixels.
  std::pair<int, int> centre(const std::string& id) {
    const auto g = pilote->geometrie();
    const auto r = pilote->executer(
        "const r = document.getElementById(arguments[0]).getBoundingClientRect();"
        "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];",
        json::array({id}));
    if (!g || !r || !r->is_array()) return {0, 0};
    return {g->x + (*r)[0].get<int>(), g->y + (*r)[1].get<int>()};
  }
  void clic(std::pair<int, int> point, const char* bouton) {
    bureau->x({"xdotool", "mousemove", std::to_string(point.first), std::to_string(point.second),
               "click", bouton});
  }
  // The program handled the page's menu request before this call answers: a
  // menu would be on the screen by now.
  void apres_la_demande_de_menu() {
    const auto version = pilote->executer_async(
        "window.coquille.operation('application:version').then(arguments[0]);");
    ASSERT_TRUE(version) << version.error().texte;
    EXPECT_EQ(*version, "0.1.5");
  }
};

TEST_F(MenuContextuel, un_clic_droit_sur_la_page_n_ouvre_aucun_menu_et_un_champ_garde_le_sien) {
  ASSERT_TRUE(bureau->surgissantes().empty());
  ASSERT_TRUE(pilote->executer(
      "window.menus = 0; document.addEventListener('contextmenu', () => { window.menus += 1; });"));
  clic(centre("heros-titre"), "3");
  ASSERT_TRUE(pilote->attendre_vrai("return window.menus === 1;"));
  // The program handled the page's menu request before this call: a menu
  // would be on the screen by now.
  auto version = pilote->executer_async(
      "window.coquille.operation('application:version').then(arguments[0]);");
  ASSERT_TRUE(version) << version.error().texte;
  EXPECT_EQ(*version, "0.1.5");
  EXPECT_TRUE(bureau->surgissantes().empty());
  // The same from the keyboard's menu key.
  bureau->x({"xdotool", "key", "Menu"});
  ASSERT_TRUE(pilote->attendre_vrai("return window.menus === 2;"));
  version = pilote->executer_async(
      "window.coquille.operation('application:version').then(arguments[0]);");
  ASSERT_TRUE(version) << version.error().texte;
  EXPECT_TRUE(bureau->surgissantes().empty());

  // The folder field of the install dialog: its menu shows, Escape closes it,
  // and the field still takes what is typed.
  EXPECT_EQ(*pilote->executer_async("const fin = arguments[arguments.length - 1];"
                                    "import('./app.js').then((app) => fin(app.ouvrirModale()),"
                                    "                        (e) => fin(String(e)));"),
            nullptr);
  ASSERT_TRUE(pilote->attendre_vrai("return !document.getElementById('modale').hidden;"));
  const auto champ = centre("modale-dossier");
  clic(champ, "3");
  EXPECT_TRUE(attendre_que([&] { return !bureau->surgissantes().empty(); }));
  bureau->x({"xdotool", "key", "Escape"});
  EXPECT_TRUE(attendre_que([&] { return bureau->surgissantes().empty(); }));
  ASSERT_TRUE(
      pilote->executer("window.relachements = 0; document.getElementById('modale-dossier')"
                       ".addEventListener('mouseup', () => { window.relachements += 1; });"));
  clic(champ, "1");
  ASSERT_TRUE(pilote->attendre_vrai(
      "return window.relachements === 1 &&"
      " document.activeElement === document.getElementById('modale-dossier');"));
  // The caret at a known place once the click is handled: the whole text
  // selected, which the typing replaces.
  ASSERT_TRUE(pilote->executer("document.getElementById('modale-dossier').select();"));
  bureau->x({"xdotool", "type", "--delay", "20", "/srv/jeux"});
  EXPECT_TRUE(pilote->attendre_vrai(
      "return document.getElementById('modale-dossier').value === '/srv/jeux';"))
      << pilote->executer("return document.getElementById('modale-dossier').value;")
             .value_or(json());
}

TEST_F(MenuContextuel, un_clic_droit_sur_du_texte_selectionne_hors_des_champs_n_ouvre_aucun_menu) {
  ASSERT_TRUE(pilote->executer(
      "window.menus = 0; document.addEventListener('contextmenu', () => { window.menus += 1; });"));
  struct Cas {
    const char* vue;
    const char* element;
  };
  int menus = 0;
  for (const Cas& c : {Cas{"notes", "liste-notes"}, Cas{"parametres", "param-versions"}}) {
    SCOPED_TRACE(c.element);
    EXPECT_EQ(*pilote->executer_async(
                  "const fin = arguments[arguments.length - 1];"
                  "import('./app.js').then((app) => fin(app.afficherVue(arguments[0]) ?? null),"
                  "                        (e) => fin(String(e)));",
                  json::array({c.vue})),
              nullptr);
    // The element's text selected, as a drag over it leaves it.
    ASSERT_TRUE(pilote->attendre_vrai(
        std::string("const e = document.getElementById('") + c.element + "');" +
        "if (!e.getClientRects().length) return false;"
        "const r = document.createRange(); r.selectNodeContents(e);"
        "getSelection().removeAllRanges(); getSelection().addRange(r);"
        "return getSelection().toString().trim() !== '';"));
    clic(centre(c.element), "3");
    ++menus;
    ASSERT_TRUE(pilote->attendre_vrai("return window.menus === " + std::to_string(menus) + ";"));
    // The menu was asked for over the selection, still there.
    EXPECT_EQ(*pilote->executer("return getSelection().toString().trim() !== '';"), true);
    ASSERT_NO_FATAL_FAILURE(apres_la_demande_de_menu());
    EXPECT_TRUE(bureau->surgissantes().empty());
  }
}

}  // namespace
}  // namespace vornal::test
