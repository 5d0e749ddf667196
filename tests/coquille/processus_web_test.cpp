// The real window when its page's web process is killed (as the kernel's
// memory killer would): the page comes back; killed again at once, a native
// message offers to close the launcher. No WebDriver here: it ends its
// session when the page's process dies, so the page is driven as a player
// would, with the pointer and the keyboard.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <thread>

#include "coquille/aides/arbre.hpp"
#include "coquille/aides/bureau.hpp"
#include "outils/bac_a_sable.hpp"
#include "outils/jeu_de_test.hpp"

namespace vornal::test {
namespace {

using namespace std::chrono_literals;

// How many times the text occurs.
std::size_t fois(const std::string& texte, std::string_view motif) {
  std::size_t n = 0;
  for (auto i = texte.find(motif); i != std::string::npos; i = texte.find(motif, i + 1)) ++n;
  return n;
}

class ProcessusWeb : public BacASable {
 protected:
  void SetUp() override {
    BacASable::SetUp();
    // No update server: the page's start does not wait for a name lookup.
    definir_env("VORNAL_ADRESSE", "http://127.0.0.1:9/");
    bureau = std::make_unique<Bureau>();
    ASSERT_FALSE(bureau->erreur()) << *bureau->erreur();
    lanceur = Processus({VORNAL_PROGRAMME}, bureau->env());
    ASSERT_TRUE(lanceur.lance());
    ASSERT_TRUE(attendre_que(
        [&] {
          auto s = bureau->x({"xdotool", "search", "--onlyvisible", "--name", "^Vornal$"});
          if (s && !s->empty()) fenetre = s->substr(0, s->find('\n'));
          return !fenetre.empty();
        },
        300s));
  }
  void TearDown() override {
    lanceur.arreter();
    bureau.reset();
    BacASable::TearDown();
  }

  std::string journal() {
    std::error_code erreur;
    const auto chemin = config / "Vornal" / "journal.txt";
    return std::filesystem::exists(chemin, erreur) ? lire_fichier(chemin) : std::string();
  }

  // Waits until the log holds the line `n` times.
  bool journal_a(std::string_view ligne, std::size_t n = 1) {
    return attendre_que([&] { return fois(journal(), ligne) >= n; }, 300s);
  }

  // Kills the page's web process as soon as one runs that was not killed
  // before; false when none came.
  bool tuer_processus_web() {
    std::vector<ProcessusVu> web;
    const bool trouve = attendre_que(
        [&] {
          web.clear();
          for (const auto& p : arbre_de(lanceur.pid()))
            if (p.nom.starts_with("WebKitWebProces") &&
                std::find(tues_.begin(), tues_.end(), p) == tues_.end())
              web.push_back(p);
          return !web.empty();
        },
        300s);
    for (const auto& p : web) {
      kill(p.pid, SIGKILL);
      tues_.push_back(p);
    }
    return trouve;
  }

  // The page's own close button (top right of its title bar), clicked until
  // the launcher ends: only a page whose script and bridge run closes it.
  std::optional<int> fermer_par_la_page() {
    std::optional<int> code;
    for (int i = 0; i < 240 && !code; ++i) {
      bureau->x({"xdotool", "mousemove", "--window", fenetre, "1339", "18", "click", "1"});
      code = lanceur.attendre(500ms);
    }
    return code;
  }

  std::unique_ptr<Bureau> bureau;
  Processus lanceur;
  std::string fenetre;
  std::vector<ProcessusVu> tues_;
};

constexpr std::string_view rechargee = "] page : processus web arrete (plantage), page rechargee\n";
constexpr std::string_view revenue = "] page : rechargement termine\n";
constexpr std::string_view message = "), message affiche\n";

TEST_F(ProcessusWeb, la_page_revient_quand_son_processus_web_est_tue_et_plus_tard_encore) {
  // The page started: it asked for the update check.
  ASSERT_TRUE(journal_a("] verification : ")) << journal();
  ASSERT_TRUE(tuer_processus_web());
  ASSERT_TRUE(journal_a(rechargee)) << journal();
  ASSERT_TRUE(journal_a(revenue)) << journal();
  // Its script ran again: a second update check.
  ASSERT_TRUE(journal_a("] verification : ", 2)) << journal();
  // Once the page has held a while, a later end is a new accident.
  std::this_thread::sleep_for(12s);
  ASSERT_TRUE(tuer_processus_web());
  ASSERT_TRUE(journal_a(revenue, 2)) << journal();
  EXPECT_EQ(fois(journal(), rechargee), 2u) << journal();
  EXPECT_EQ(fois(journal(), message), 0u) << journal();
  EXPECT_EQ(fermer_par_la_page(), 0) << journal();
}

TEST_F(ProcessusWeb, tuee_de_nouveau_des_son_retour_un_message_natif_permet_de_fermer) {
  ASSERT_TRUE(journal_a("] verification : ")) << journal();
  ASSERT_TRUE(tuer_processus_web());
  // Once the new process has taken the page (killed before, it would take
  // the launcher with it: WebKit aborts when a process dies while starting).
  ASSERT_TRUE(journal_a(revenue)) << journal();
  ASSERT_TRUE(tuer_processus_web());
  ASSERT_TRUE(journal_a(message)) << journal();
  EXPECT_EQ(fois(journal(), rechargee), 1u) << journal();
  const std::filesystem::path sortie = VORNAL_SORTIE_TESTS;
  std::filesystem::create_directories(sortie);
  bureau->x({"import", "-window", "root", (sortie / "page-perdue.png").string()});
  // No third page: no web process comes back.
  const auto arbre = arbre_de(lanceur.pid());
  EXPECT_TRUE(std::none_of(arbre.begin(), arbre.end(),
                           [](const auto& p) { return p.nom.starts_with("WebKitWebProces"); }));
  // The message's button has the focus: Enter presses it, and the launcher ends.
  bureau->x({"xdotool", "windowactivate", "--sync", fenetre});
  bureau->x({"xdotool", "key", "Return"});
  EXPECT_EQ(lanceur.attendre(120s), 0) << journal();
}

}  // namespace
}  // namespace vornal::test
