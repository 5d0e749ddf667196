// The bridge answers the launcher's own page only: the real shell, in this
// process under Xvfb, beside a second web view of the same web context (it
// reaches the same bridge, as any view of the program would).

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commandes/partage.hpp"
#include "coquille/aides/bureau.hpp"
#include "coquille/coquille.hpp"
#include "coquille/fichiers_embarques.hpp"
#include "outils/bac_a_sable.hpp"

namespace vornal::test {
namespace {

using namespace std::chrono_literals;

// Writes the bridge's answer to a command into the document's title.
constexpr const char* appel_essai =
    "fetch('ipc://localhost/commande/essai_pont', {method: 'POST',"
    " headers: {'Content-Type': 'text/plain'}, body: '{}'})"
    ".then(r => r.text().then(t => { document.title = 'reponse ' + r.status + ' ' + t; }),"
    " e => { document.title = 'reponse echec ' + e; });";

// Runs the main loop until the condition holds (bounded); a periodic source
// wakes the loop to look again.
bool tourner_jusqu_a(const std::function<bool()>& condition) {
  const guint reveil = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  const auto fin = std::chrono::steady_clock::now() + 60s;
  bool vrai = condition();
  while (!vrai && std::chrono::steady_clock::now() < fin) {
    g_main_context_iteration(nullptr, TRUE);
    vrai = condition();
  }
  g_source_remove(reveil);
  return vrai;
}

std::string titre(WebKitWebView* vue) {
  const gchar* t = webkit_web_view_get_title(vue);
  return t ? t : "";
}

WebKitWebView* vue_du_lanceur() {
  GList* fenetres = gtk_window_list_toplevels();
  WebKitWebView* vue = nullptr;
  for (GList* f = fenetres; f && !vue; f = f->next) {
    // The view may lie under layers of the window (each holding one child).
    GtkWidget* enfant = GTK_WIDGET(f->data);
    while (enfant && GTK_IS_BIN(enfant) && !WEBKIT_IS_WEB_VIEW(enfant))
      enfant = gtk_bin_get_child(GTK_BIN(enfant));
    if (enfant && WEBKIT_IS_WEB_VIEW(enfant)) vue = WEBKIT_WEB_VIEW(enfant);
  }
  g_list_free(fenetres);
  return vue;
}

class Pont : public BacASable {
 protected:
  void SetUp() override {
    BacASable::SetUp();
    bureau = std::make_unique<Bureau>();
    ASSERT_FALSE(bureau->erreur()) << *bureau->erreur();
    for (const std::string& entree : bureau->env()) {
      const auto egal = entree.find('=');
      definir_env(entree.substr(0, egal), entree.substr(egal + 1));
    }
    auto contexte = coquille::construire_contexte(coquille::FichiersEmbarques::du_programme());
    ASSERT_TRUE(contexte) << contexte.error().texte;
    coquille::Constructeur constructeur;
    constructeur.avec_partage(partage).commandes([this](Appel appel) {
      noms.push_back(appel.nom);
      if (appel.nom != "essai_pont") return false;
      appel.repondeur->reussir("null");
      return true;
    });
    int argc = 1;
    char nom[] = "tests_coquille";
    char* arguments[] = {nom, nullptr};
    char** argv = arguments;
    auto construite =
        coquille::construire(std::move(constructeur), std::move(*contexte), argc, argv);
    ASSERT_TRUE(construite) << construite.error().texte;
    shell = std::move(*construite);
    lanceur = vue_du_lanceur();
    ASSERT_TRUE(lanceur);
    ASSERT_TRUE(tourner_jusqu_a([&] { return !webkit_web_view_is_loading(lanceur); }));
  }
  void TearDown() override {
    // The windows go inside the loop, which the launcher's window then ends.
    if (autre) gtk_widget_destroy(autre);
    if (shell) {
      g_idle_add(
          [](gpointer) -> gboolean {
            GList* fenetres = gtk_window_list_toplevels();
            for (GList* f = fenetres; f; f = f->next) gtk_widget_destroy(GTK_WIDGET(f->data));
            g_list_free(fenetres);
            return G_SOURCE_REMOVE;
          },
          nullptr);
      coquille::executer(*shell);
      shell.reset();
    }
    bureau.reset();
    BacASable::TearDown();
  }

  // Posts `corps` (a JavaScript expression) to the bridge from the launcher's page.
  std::string poster(const std::string& adresse, const std::string& corps) {
    webkit_web_view_evaluate_javascript(lanceur, "document.title = '-';", -1, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    EXPECT_TRUE(tourner_jusqu_a([&] { return titre(lanceur) == "-"; }));
    const std::string script =
        "fetch('ipc://localhost/" + adresse +
        "', {method: 'POST', headers: {'Content-Type': 'text/plain'}, body: " + corps +
        "}).then(r => r.text().then(t => { document.title = 'reponse ' + r.status + ' ' + t; }),"
        " e => { document.title = 'reponse echec ' + e; });";
    webkit_web_view_evaluate_javascript(lanceur, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    return appeler_depuis(lanceur);
  }

  // The test command's answer in that view.
  std::string appeler_depuis(WebKitWebView* vue) {
    EXPECT_TRUE(tourner_jusqu_a([&] { return titre(vue).starts_with("reponse "); })) << titre(vue);
    return titre(vue);
  }

  std::unique_ptr<Bureau> bureau;
  Partage partage;
  std::vector<std::string> noms;  // every command that reached the dispatcher
  std::unique_ptr<coquille::Coquille, void (*)(coquille::Coquille*)> shell{nullptr, nullptr};
  WebKitWebView* lanceur = nullptr;
  GtkWidget* autre = nullptr;  // the second view's window
};

TEST_F(Pont, un_appel_d_une_autre_vue_est_refuse_avant_la_commande) {
  // A second view on the launcher's own address, in a window of its own.
  auto* vue = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(lanceur));
  autre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(autre), GTK_WIDGET(vue));
  gtk_widget_show_all(autre);
  const std::string page =
      std::string("<!doctype html><title>-</title><script>") + appel_essai + "</script>";
  webkit_web_view_load_html(vue, page.c_str(), "coquille://localhost/index.html");
  EXPECT_EQ(appeler_depuis(vue),
            "reponse 400 \"appel refusé : il ne vient pas de la page du lanceur\"");
  EXPECT_EQ(std::count(noms.begin(), noms.end(), "essai_pont"), 0);

  // The same call from the launcher's page goes through.
  webkit_web_view_evaluate_javascript(lanceur, appel_essai, -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
  EXPECT_EQ(appeler_depuis(lanceur), "reponse 200 null");
  EXPECT_EQ(std::count(noms.begin(), noms.end(), "essai_pont"), 1);
}

// A body nested 100,000 levels deep (200 KB) is refused at the bridge, where
// writing it out would have overflowed the stack; 127 levels still pass.
TEST_F(Pont, un_corps_trop_imbrique_est_refuse_sans_planter) {
  const std::string profond = "'{\"url\":' + '['.repeat(100000) + ']'.repeat(100000) + '}'";
  EXPECT_EQ(poster("commande/essai_pont", profond),
            "reponse 400 \"commande essai_pont : argument url invalide : imbrication trop profonde "
            "(128 niveaux ou "
            "plus)\"");
  EXPECT_EQ(std::count(noms.begin(), noms.end(), "essai_pont"), 0);
  EXPECT_EQ(poster("coquille/evenements:emettre",
                   "'{\"evenement\":\"essai\",\"payload\":' + '{\"a\":'.repeat(100000) + '1' + "
                   "'}'.repeat(100000) + "
                   "'}'"),
            "reponse 400 \"argument payload invalide pour evenements:emettre : imbrication trop "
            "profonde (128 "
            "niveaux ou plus)\"");

  EXPECT_EQ(poster("commande/essai_pont", "'{\"url\":' + '['.repeat(126) + ']'.repeat(126) + '}'"),
            "reponse 200 null");
  EXPECT_EQ(
      poster("coquille/evenements:emettre",
             "'{\"evenement\":\"essai\",\"payload\":' + '['.repeat(126) + ']'.repeat(126) + '}'"),
      "reponse 200 null");
}

TEST_F(Pont, un_appel_refuse_par_la_page_du_lanceur_n_atteint_pas_la_commande) {
  const struct {
    const char* appel;
    const char* reponse;
  } refuses[] = {
      {"fetch('ipc://localhost/commande/essai_pont', {method: 'GET'})",
       "reponse 400 \"appel refusé : la méthode doit être POST\""},
  };
  for (const auto& [appel, reponse] : refuses) {
    SCOPED_TRACE(appel);
    const std::string script =
        std::string("document.title = '-'; ") + appel +
        ".then(r => r.text().then(t => { document.title = 'reponse ' + r.status + ' ' + t; }),"
        " e => { document.title = 'reponse echec ' + e; });";
    webkit_web_view_evaluate_javascript(lanceur, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    EXPECT_EQ(appeler_depuis(lanceur), reponse);
  }
  EXPECT_EQ(std::count(noms.begin(), noms.end(), "essai_pont"), 0);
}

}  // namespace
}  // namespace vornal::test
