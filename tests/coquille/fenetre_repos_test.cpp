// The real launcher under Xvfb with openbox: how it draws (the acceleration
// policy its view got), typing while the background video plays, the video
// held while the window cannot be seen, and the page's hover once the native
// folder picker has closed.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "coquille/aides/fenetre_pilotee.hpp"
#include "outils/bac_a_sable.hpp"
#include "outils/jeu_de_test.hpp"

namespace vornal::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The last "affichage" line of the launcher log, once written.
std::optional<std::string> ligne_affichage(const std::filesystem::path& journal,
                                           std::size_t apres) {
  std::error_code erreur;
  if (!std::filesystem::exists(journal, erreur)) return std::nullopt;
  const auto texte = lire_fichier(journal);
  const auto debut = texte.find("] affichage : ", apres);
  if (debut == std::string::npos) return std::nullopt;
  const auto fin = texte.find('\n', debut);
  if (fin == std::string::npos) return std::nullopt;
  return texte.substr(debut + 2, fin - debut - 2);
}

class FenetreRepos : public BacASable {};

TEST_F(FenetreRepos, la_variable_d_acceleration_fixe_la_politique_que_la_vue_recoit) {
  Bureau bureau;
  ASSERT_FALSE(bureau.erreur()) << *bureau.erreur();
  definir_env("VORNAL_ADRESSE", "http://127.0.0.1:9/");
  std::error_code erreur;
  // This machine's own choice: software GL, unless it has a render node.
  bool noeud = false;
  for (const auto& e : std::filesystem::directory_iterator("/dev/dri", erreur))
    noeud = noeud || e.path().filename().string().starts_with("renderD");
  struct Cas {
    const char* valeur;
    std::string attendu;
  };
  const Cas cas[] = {
      // WebKit's own policy, whichever it is: not the one the software path sets.
      {"oui", "affichage : acceleration "},
      {"non", "affichage : acceleration jamais (VORNAL_ACCELERATION=non)"},
      {"auto", noeud ? "affichage : acceleration "
                     : "affichage : acceleration jamais (aucun noeud de rendu sous /dev/dri)"},
  };
  const auto journal = config / "Vornal" / "journal.txt";
  for (const auto& c : cas) {
    const auto avant = std::filesystem::exists(journal, erreur) ? lire_fichier(journal).size() : 0;
    auto env = bureau.env();
    env.push_back("VORNAL_ACCELERATION=" + std::string(c.valeur));
    Processus lanceur({VORNAL_PROGRAMME}, env);
    ASSERT_TRUE(lanceur.lance());
    std::optional<std::string> ligne;
    EXPECT_TRUE(
        attendre_que([&] { return (ligne = ligne_affichage(journal, avant)).has_value(); }, 60s))
        << c.valeur;
    EXPECT_TRUE(ligne && ligne->starts_with(c.attendu)) << c.valeur << " : " << ligne.value_or("");
    const bool logiciel = ligne && ligne->starts_with("affichage : acceleration jamais");
    if (c.valeur == std::string_view("oui") || (c.valeur == std::string_view("auto") && noeud)) {
      ASSERT_TRUE(ligne);
      EXPECT_FALSE(logiciel) << *ligne;
      if (c.valeur == std::string_view("oui")) {
        EXPECT_TRUE(ligne->ends_with("(VORNAL_ACCELERATION=oui)")) << *ligne;
      }
    }
    // The window opens with it: the page's process lives on.
    EXPECT_TRUE(lanceur.en_cours()) << c.valeur;
    lanceur.arreter();
  }
}

class FenetreVideo : public FenetrePilotee {
 protected:
  void SetUp() override {
    FenetrePilotee::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(pilote->attendre_vrai(
        "const v = document.getElementById('fond'); return v.currentTime > 0.5 && !v.paused;",
        240s));
  }
  // The middle of the element the selector finds, in screen pixels.
  std::pair<int, int> milieu(const std::string& selecteur) {
    const auto g = pilote->geometrie();
    const json r =
        pilote
            ->executer(
                "const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];",
                json::array({selecteur}))
            .value_or(json::array({0, 0}));
    EXPECT_TRUE(g);
    return {(g ? g->x : 0) + r[0].get<int>(), (g ? g->y : 0) + r[1].get<int>()};
  }
  void cliquer(std::pair<int, int> p) {
    bureau->x(
        {"xdotool", "mousemove", std::to_string(p.first), std::to_string(p.second), "click", "1"});
  }
};

TEST_F(FenetreVideo, la_frappe_suit_la_video_chaque_caractere_dans_son_champ_et_dans_l_ordre) {
  // The sign-in form's e-mail field has the focus; the player clicks the
  // password field and types: every letter lands there, in order.
  ASSERT_TRUE(
      pilote->executer("document.getElementById('ecran-compte').hidden = false;"
                       "document.body.classList.add('ecran-compte');"));
  const std::string texte =
      "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ9876543210zyxwvuts";
  ASSERT_EQ(texte.size(), 80u);
  const std::string courriel = "#f-connexion input[name=email]";
  cliquer(milieu(courriel));
  ASSERT_TRUE(pilote->attendre_vrai(
      "return document.activeElement === document.querySelector('" + courriel + "');", 30s));
  // Letters typed before the web process has taken the click can still go
  // to the field that had the focus (the view queues keys apart from the
  // pointer): what must keep up is the typing itself.
  const std::string mot_de_passe = "#f-connexion input[name=mot_de_passe]";
  cliquer(milieu(mot_de_passe));
  ASSERT_TRUE(pilote->attendre_vrai(
      "return document.activeElement === document.querySelector('" + mot_de_passe + "');", 30s));
  bureau->x({"xdotool", "type", "--delay", "12", texte});
  const std::string lire =
      "return [...document.querySelectorAll('input:not([type=checkbox])')].filter(i => i.value)"
      ".map(i => [i.closest('form') ? i.closest('form').id : i.id, i.name, i.value]);";
  EXPECT_TRUE(pilote->attendre_vrai(
      "const v = (() => {" + lire + "})(); return v.reduce((n, e) => n + e[2].length, 0) >= 80;",
      60s));
  EXPECT_EQ(*pilote->executer(lire),
            json::array({json::array({"f-connexion", "mot_de_passe", texte})}));
  // The video played on meanwhile.
  EXPECT_EQ(*pilote->executer("return !document.getElementById('fond').paused;"), true);
}

TEST_F(FenetreVideo, la_video_attend_tant_que_la_fenetre_ne_se_voit_pas) {
  const auto fenetre = pilote->fenetre_x();
  ASSERT_TRUE(fenetre);
  bureau->x({"xdotool", "set_num_desktops", "2"});
  Processus dessus;
  struct Cas {
    const char* nom;
    std::function<void()> cacher, montrer;
  };
  const Cas cas[] = {
      {"sur un autre bureau",
       [&] {
         bureau->x({"xdotool", "set_desktop_for_window", *fenetre, "1"});
       },
       [&] {
         bureau->x({"xdotool", "set_desktop_for_window", *fenetre, "0"});
       }},
      {"sous une autre fenêtre",
       [&] {
         dessus = Processus({"xmessage", "-geometry", "1920x1080+0+0", "dessus"}, bureau->env());
         // Brought forward: the window manager may stack a window that did
         // not take the focus below the one that has it.
         bureau->x({"xdotool", "search", "--sync", "--onlyvisible", "--class", "Xmessage",
                    "windowactivate", "--sync"});
       },
       [&] { dessus.arreter(); }},
      {"réduite",
       [&] {
         bureau->x({"xdotool", "windowminimize", *fenetre});
       },
       [&] {
         bureau->x({"xdotool", "windowactivate", *fenetre});
       }},
  };
  for (const Cas& c : cas) {
    c.cacher();
    EXPECT_TRUE(pilote->attendre_vrai("return document.getElementById('fond').paused;", 60s))
        << c.nom;
    ASSERT_TRUE(pilote->executer("window.instant = document.getElementById('fond').currentTime;"));
    c.montrer();
    EXPECT_TRUE(
        pilote->attendre_vrai("const v = document.getElementById('fond'); return !v.paused && "
                              "v.currentTime !== window.instant;",
                              60s))
        << c.nom;
  }
}

TEST_F(FenetreVideo, parcourir_perd_son_survol_quand_le_selecteur_se_ferme_ailleurs) {
  ASSERT_TRUE(pilote->executer("document.getElementById('modale').hidden = false;"));
  const auto bouton = milieu("#modale-parcourir");
  bureau->x({"xdotool", "mousemove", std::to_string(bouton.first), std::to_string(bouton.second)});
  ASSERT_TRUE(pilote->attendre_vrai(
      "return document.getElementById('modale-parcourir').matches(':hover');", 30s));
  bureau->x({"xdotool", "click", "1"});
  std::optional<std::string> selecteur;
  ASSERT_TRUE(attendre_que(
      [&] {
        auto s = bureau->x(
            {"xdotool", "search", "--onlyvisible", "--name", "^Dossier d'installation de Vornal$"});
        if (s && !s->empty()) selecteur = s->substr(0, s->find('\n'));
        return selecteur.has_value();
      },
      60s));
  // The pointer goes into the picker, away from the button, and stays there
  // while the picker closes.
  const auto g = pilote->geometrie();
  ASSERT_TRUE(g);
  const auto forme = bureau->x({"xdotool", "getwindowgeometry", "--shell", *selecteur});
  ASSERT_TRUE(forme);
  auto valeur = [&](const std::string& nom) {
    const auto i = forme->find(nom + "=");
    return i == std::string::npos ? 0 : std::stoi(forme->substr(i + nom.size() + 1));
  };
  const int px = valeur("X") + 30, py = valeur("Y") + 30;
  bureau->x({"xdotool", "mousemove", std::to_string(px), std::to_string(py)});
  bureau->x({"xdotool", "windowactivate", "--sync", *selecteur});
  bureau->x({"xdotool", "key", "Escape"});
  ASSERT_TRUE(attendre_que(
      [&] {
        auto s = bureau->x(
            {"xdotool", "search", "--onlyvisible", "--name", "^Dossier d'installation de Vornal$"});
        return !s || s->empty();
      },
      60s));
  const json point = json::array({px - g->x, py - g->y});
  EXPECT_TRUE(pilote->attendre_vrai(
      "return !document.getElementById('modale-parcourir').matches(':hover') &&"
      " document.elementFromPoint(" +
          point[0].dump() + ", " + point[1].dump() + ").matches(':hover');",
      30s))
      << pilote
             ->executer(
                 "return [...document.querySelectorAll(':hover')].map(e => e.id || e.className);")
             .value_or(json());
}

}  // namespace
}  // namespace vornal::test
