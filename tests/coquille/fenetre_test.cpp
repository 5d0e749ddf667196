// The real launcher under Xvfb with openbox, driven through WebKitWebDriver.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <thread>

#include "base/version.hpp"
#include "coquille/aides/fenetre_pilotee.hpp"
#include "outils/bac_a_sable.hpp"
#include "outils/jeu_de_test.hpp"

namespace vornal::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

class Fenetre : public FenetrePilotee {
 protected:
  // Resolves to {"ok": value} or {"erreur": value}.
  json appeler(const std::string& appel, json arguments = json::array()) {
    auto r = pilote->executer_async(
        "const fin = arguments[arguments.length - 1];"
        "const args = Array.from(arguments).slice(0, -1);"
        "Promise.resolve().then(() => " +
            appel +
            ")"
            ".then(v => fin({ok: v === undefined ? null : v}), e => fin({erreur: e}));",
        std::move(arguments));
    EXPECT_TRUE(r) << r.error().texte;
    return r ? *r : json();
  }
  json invoquer(const std::string& nom, json args = json::object()) {
    return appeler("window.coquille.invoke(args[0], args[1])", json::array({nom, args}));
  }

  std::string xprop(const std::string& propriete) {
    auto id = pilote->fenetre_x();
    if (!id) return {};
    return bureau->x({"xprop", "-id", *id, propriete}).value_or("");
  }

  // A real pointer drag (XTEST), so the window manager does the move. Each
  // step waits for what it needs: the page's press message handled by the
  // program, then, when the window should move, the window following the
  // pointer (a step made before the window manager's grab is made again).
  void glisser(int x, int y, int dx, int dy, bool deplace) {
    auto souris = [&](int px, int py) {
      bureau->x({"xdotool", "mousemove", std::to_string(px), std::to_string(py)});
    };
    const auto depart = pilote->geometrie();
    ASSERT_TRUE(depart);
    const auto compte = pilote->executer(
        "if (window.pressions === undefined) {"
        "  window.pressions = 0;"
        "  document.addEventListener('mousedown', () => { window.pressions += 1; }, true);"
        "}"
        "return window.pressions;");
    ASSERT_TRUE(compte && compte->is_number()) << (compte ? compte->dump() : compte.error().texte);
    const int avant = compte->get<int>();
    souris(x, y);
    bureau->x({"xdotool", "mousedown", "1"});
    // The bridge's own listener sent its message first; one more call
    // through the bridge comes back after it.
    ASSERT_TRUE(pilote->attendre_vrai("return window.pressions > " + std::to_string(avant) + ";"));
    EXPECT_EQ(appeler("window.coquille.operation('application:version')"),
              json({{"ok", version_lanceur}}));
    souris(x + 5, y + 5);
    for (int pas = 1; pas <= 5; ++pas) {
      const int px = x + dx * pas / 5, py = y + dy * pas / 5;
      souris(px, py);
      if (!deplace) continue;
      int ecart = 1;
      EXPECT_TRUE(attendre_que([&] {
        const auto g = pilote->geometrie();
        if (g && std::abs(g->x - depart->x - dx * pas / 5) <= 10 &&
            std::abs(g->y - depart->y - dy * pas / 5) <= 10)
          return true;
        souris(px + ecart, py);
        ecart = -ecart;
        souris(px, py);
        return false;
      })) << "pas "
          << pas;
    }
    bureau->x({"xdotool", "mouseup", "1"});
  }
};

TEST_F(Fenetre, souvre_centree_a_sa_taille_sans_decorations_et_garde_sa_taille_minimale) {
  auto g = pilote->geometrie();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->largeur, 1366);
  EXPECT_EQ(g->hauteur, 800);
  EXPECT_NEAR(g->x, (1920 - 1366) / 2, 2);
  EXPECT_NEAR(g->y, (1080 - 800) / 2, 2);
  // No frame from the window manager: the window asks for none and gets none.
  EXPECT_NE(xprop("_NET_FRAME_EXTENTS").find("0, 0, 0, 0"), std::string::npos)
      << xprop("_NET_FRAME_EXTENTS");
  EXPECT_NE(xprop("WM_NORMAL_HINTS").find("minimum size: 1100 by 660"), std::string::npos)
      << xprop("WM_NORMAL_HINTS");

  // Saved for a person to look at: the screen with the window on it.
  const std::filesystem::path sortie = VORNAL_SORTIE_TESTS;
  std::filesystem::create_directories(sortie);
  auto png = pilote->capture();
  ASSERT_TRUE(png) << png.error().texte;
  EXPECT_TRUE(png->starts_with("\x89PNG"));
  std::ofstream(sortie / "page.png", std::ios::binary) << *png;
  // Once the page has painted a few frames of its video, not before.
  pilote->attendre_vrai("return document.getElementById('fond').currentTime > 0.5;", 20s);
  bureau->x({"import", "-window", "root", (sortie / "fenetre.png").string()});

  // The view's zoom shortcuts do nothing: the page keeps its CSS size. A
  // plain key after them, once the page has it, tells they all went through.
  ASSERT_TRUE(pilote->executer(
      "window.touches = []; addEventListener('keydown', e => window.touches.push(e.key));"));
  bureau->x({"xdotool", "mousemove", "960", "540", "click", "1"});
  bureau->x({"xdotool", "key", "ctrl+plus", "ctrl+plus", "ctrl+minus", "ctrl+minus", "ctrl+minus",
             "shift"});
  EXPECT_TRUE(pilote->attendre_vrai("return window.touches.includes('Shift');", 30s));
  EXPECT_EQ(*pilote->executer("return [window.innerWidth, window.devicePixelRatio];"),
            json::array({1366, 1}));

  // Asked for less than its minimum size, the window stops there.
  bureau->x({"xdotool", "windowsize", *pilote->fenetre_x(), "600", "400"});
  ASSERT_TRUE(attendre_que([&] {
    g = pilote->geometrie();
    return g && g->largeur != 1366;
  }));
  EXPECT_EQ(g->largeur, 1100);
  EXPECT_EQ(g->hauteur, 660);
}

TEST_F(Fenetre, invoke_resout_le_resultat_et_rejette_l_erreur_de_la_commande) {
  EXPECT_EQ(invoquer("annuler"), json({{"ok", nullptr}}));
  const auto etat = invoquer("etat_initial");
  ASSERT_TRUE(etat.contains("ok")) << etat;
  EXPECT_TRUE(etat["ok"].is_object()) << etat;
  EXPECT_EQ(invoquer("ouvrir_lien", {{"url", "http://exemple.fr"}}),
            json({{"erreur", "Lien refusé."}}));
  // An argument of the wrong type: the call fails before the body runs.
  const auto mauvais = invoquer("notes_vues", {{"build", -1}});
  ASSERT_TRUE(mauvais.contains("erreur")) << mauvais;
  EXPECT_TRUE(mauvais["erreur"].is_string());
}

TEST_F(Fenetre, une_commande_inconnue_est_refusee) {
  for (const char* nom : {"Annuler", "annuler ", "", "inexistante"}) {
    EXPECT_EQ(invoquer(nom), json({{"erreur", std::string("commande inconnue : ") + nom}}));
  }
}

TEST_F(Fenetre, les_operations_hors_permissions_sont_refusees_et_les_autres_non_prises_en_charge) {
  EXPECT_EQ(appeler("window.coquille.operation('fenetre:definir_titre')"),
            json({{"erreur", "opération non autorisée : fenetre:definir_titre"}}));
  EXPECT_EQ(appeler("window.coquille.dialogue.open({})"),
            json({{"erreur", "opération non prise en charge : dialogue:ouvrir"}}));
  EXPECT_EQ(appeler("window.coquille.operation('application:version')"),
            json({{"ok", version_lanceur}}));
}

TEST_F(Fenetre, un_evenement_emis_atteint_le_gestionnaire_listen) {
  const auto r = appeler(
      "new Promise(async (fin) => {"
      "  await window.coquille.listen('essai', (e) => fin(e));"
      "  await window.coquille.emit('essai', {n: 1, texte: 'é\\u2028'});"
      "})");
  EXPECT_EQ(r, json({{"ok", {{"event", "essai"}, {"payload", {{"n", 1}, {"texte", "é\u2028"}}}}}}));
  // Once stopped, the handler hears nothing more.
  const auto apres = appeler(
      "new Promise(async (fin) => {"
      "  let recu = 0;"
      "  const arreter = await window.coquille.listen('essai', () => { recu += 1; });"
      "  arreter();"
      "  await window.coquille.listen('temoin', () => fin(recu));"
      "  await window.coquille.emit('essai', null);"
      "  await window.coquille.emit('temoin', null);"
      "})");
  EXPECT_EQ(apres, json({{"ok", 0}}));
}

TEST_F(Fenetre, la_politique_bloque_le_script_en_ligne_et_laisse_le_script_et_le_style_de_la_page) {
  // The page's own modules ran, both from the embedded files: the state table
  // of app.js and the account forms of compte.js exist.
  EXPECT_EQ(appeler("Promise.all([import('./app.js'), import('./compte.js')])"
                    ".then(([app, ecrans]) => [typeof app.ETATS, typeof ecrans.FORMULAIRES])"),
            json({{"ok", {"object", "object"}}}));
  EXPECT_EQ(*pilote->executer("const s = document.createElement('script');"
                              "s.textContent = 'window.scriptAjoute = true;';"
                              "document.body.appendChild(s);"
                              "return window.scriptAjoute === undefined;"),
            true);
  // An inline event attribute is blocked too.
  EXPECT_EQ(*pilote->executer("const b = document.createElement('button');"
                              "b.setAttribute('onclick', 'window.attributEnLigne = true');"
                              "document.body.appendChild(b); b.click(); b.remove();"
                              "return window.attributEnLigne === undefined;"),
            true);
  // Calls go only to the bridge: the policy as the view enforces it names its
  // scheme and its local origin, nothing else.
  const auto refus = appeler(
      "new Promise((fin) => {"
      "  document.addEventListener('securitypolicyviolation',"
      "    (e) => fin([e.effectiveDirective, e.originalPolicy.split('; ').pop()]), {once: true});"
      "  fetch('http://127.0.0.1:9/').catch(() => {});"
      "})");
  EXPECT_EQ(refus, json({{"ok", {"connect-src", "connect-src ipc: ipc://localhost"}}}));
  // The page's style sheet applies: the title bar is its fixed 30 px strip.
  EXPECT_EQ(
      *pilote->executer("return getComputedStyle(document.getElementById('barre-titre')).height;"),
      "30px");
}

TEST_F(Fenetre, la_video_de_fond_joue_depuis_les_fichiers_embarques) {
  EXPECT_TRUE(pilote->attendre_vrai(
      "const v = document.getElementById('fond'); return v.currentTime > 0.5 && !v.error;", 20s))
      << pilote
             ->executer(
                 "const v = document.getElementById('fond');"
                 "return [v.currentTime, v.readyState, v.networkState, v.paused,"
                 " v.duration, v.error && v.error.message];")
             .value_or(json());
  // The program carries its media source and writes it out for the web process,
  // in its data folder: not in the local data's Vornal, a folder the install
  // dialog may offer for the game.
  EXPECT_TRUE(std::filesystem::exists(config / "Vornal" / "extensions-web" / "vornal_media.so"));
  EXPECT_FALSE(std::filesystem::exists(donnees / "Vornal"));
}

TEST_F(Fenetre, la_region_de_deplacement_deplace_la_fenetre_et_son_bouton_non) {
  const auto depart = pilote->geometrie();
  ASSERT_TRUE(depart);
  auto point = [&](const char* script) {
    return *pilote->executer(std::string("const r = ") + script +
                             ".getBoundingClientRect(); return [r.left + r.width / 2,"
                             " r.top + r.height / 2];");
  };
  // The empty middle of the title bar is the marked element itself.
  const auto barre = json::array({600, 18});
  ASSERT_EQ(*pilote->executer("return document.elementFromPoint(600, 18).id;"), "barre-titre");
  const auto bouton = point("document.querySelector('.onglet[data-vue=notes]')");

  // A press on the button inside the region never drags; a click still reaches it.
  glisser(depart->x + bouton[0].get<int>(), depart->y + bouton[1].get<int>(), 150, 100, false);
  bureau->x({"xdotool", "mousemove", std::to_string(depart->x + bouton[0].get<int>()),
             std::to_string(depart->y + bouton[1].get<int>()), "click", "1"});
  EXPECT_TRUE(pilote->attendre_vrai("return !document.getElementById('vue-notes').hidden;", 30s));
  auto g = pilote->geometrie();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->x, depart->x);
  EXPECT_EQ(g->y, depart->y);

  glisser(depart->x + barre[0].get<int>(), depart->y + barre[1].get<int>(), 150, 100, true);
  ASSERT_TRUE(attendre_que([&] {
    g = pilote->geometrie();
    return g && (g->x != depart->x || g->y != depart->y);
  }));
  EXPECT_NEAR(g->x - depart->x, 150, 10);
  EXPECT_NEAR(g->y - depart->y, 100, 10);
}

TEST_F(Fenetre, un_double_clic_sur_la_region_bascule_la_maximisation_et_la_page_minimise) {
  const auto depart = pilote->geometrie();
  ASSERT_TRUE(depart);
  const auto id = *pilote->fenetre_x();
  bureau->x({"xdotool", "mousemove", std::to_string(depart->x + 600),
             std::to_string(depart->y + 18), "click", "--repeat", "2", "--delay", "80", "1"});
  EXPECT_TRUE(pilote->attendre_vrai("return window.innerWidth === 1920;", 30s));
  EXPECT_NE(xprop("_NET_WM_STATE").find("_NET_WM_STATE_MAXIMIZED_HORZ"), std::string::npos);
  // A new pair, not clicks 3 and 4: farther from the first pair than the
  // double-click distance, whatever the time between them.
  ASSERT_EQ(*pilote->executer("return document.elementFromPoint(700, 18).id;"), "barre-titre");
  bureau->x({"xdotool", "mousemove", "700", "18", "click", "--repeat", "2", "--delay", "80", "1"});
  EXPECT_TRUE(pilote->attendre_vrai("return window.innerWidth === 1366;", 30s));

  appeler("window.coquille.fenetre.minimize()");
  EXPECT_TRUE(attendre_que([&] {
    return xprop("_NET_WM_STATE").find("_NET_WM_STATE_HIDDEN") != std::string::npos;
  })) << xprop("_NET_WM_STATE");
}

TEST_F(Fenetre, choisir_dossier_ouvre_le_selecteur_natif_et_propose_le_dossier_vornal) {
  const auto jeux = home / "Jeux";
  std::filesystem::create_directories(jeux);
  // The picker opens on its "recent" view by default, where a typed folder
  // cannot be opened; this test's settings make it open on a folder instead.
  ecrire_fichier(config / "glib-2.0" / "settings" / "keyfile",
                 "[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n");
  auto choisir = [&] {
    ASSERT_TRUE(pilote->executer(
        "window.choix = undefined;"
        "window.coquille.invoke('choisir_dossier')"
        "  .then(v => { window.choix = {ok: v}; }, e => { window.choix = {erreur: e}; });"));
  };
  auto selecteur = [&]() -> std::optional<std::string> {
    for (int i = 0; i < 300; ++i) {
      auto s = bureau->x(
          {"xdotool", "search", "--onlyvisible", "--name", "^Dossier d'installation de Vornal$"});
      if (s && !s->empty()) return s->substr(0, s->find('\n'));
      std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
  };

  choisir();
  auto id = selecteur();
  ASSERT_TRUE(id);
  // Real key presses (XTEST) into the focused picker: GTK ignores sent events.
  bureau->x({"xdotool", "windowactivate", "--sync", *id});
  bureau->x({"xdotool", "key", "ctrl+l"});
  bureau->x({"xdotool", "type", "--delay", "20", jeux.string() + "/"});
  std::this_thread::sleep_for(1s);
  bureau->x({"xdotool", "key", "alt+o"});  // "Open": the folder now shown
  ASSERT_TRUE(pilote->attendre_vrai("return !!window.choix;", 30s))
      << bureau->x({"xdotool", "search", "--onlyvisible", "--name", "."}).value_or("");
  EXPECT_EQ(*pilote->executer("return window.choix;"), json({{"ok", (jeux / "Vornal").string()}}));

  // Cancelled: null, and the page's field would stay as it was.
  choisir();
  id = selecteur();
  ASSERT_TRUE(id);
  bureau->x({"xdotool", "windowactivate", "--sync", *id});
  bureau->x({"xdotool", "key", "Escape"});
  ASSERT_TRUE(pilote->attendre_vrai("return !!window.choix;", 30s));
  EXPECT_EQ(*pilote->executer("return window.choix;"), json({{"ok", nullptr}}));
}

}  // namespace
}  // namespace vornal::test
