// The windowed start when the shell cannot be built (no display at all).

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "base/version.hpp"
#include "coquille/aides/arbre.hpp"
#include "coquille/aides/bureau.hpp"
#include "coquille/aides/processus.hpp"
#include "outils/bac_a_sable.hpp"
#include "outils/bus_prive.hpp"

namespace vornal::test {
namespace {

class DemarrageFenetre : public BacASable {};

TEST_F(DemarrageFenetre, sans_affichage_ecrit_la_ligne_de_demarrage_puis_sort_en_101) {
  definir_env("DISPLAY", std::nullopt);
  definir_env("WAYLAND_DISPLAY", std::nullopt);
  const auto erreurs = tmp / "erreurs.txt";
  Processus p(
      {"sh", "-c", std::string("exec '") + VORNAL_PROGRAMME + "' 2>'" + erreurs.string() + "'"});
  ASSERT_TRUE(p.lance());
  EXPECT_EQ(p.attendre(std::chrono::seconds(60)), 101);
  EXPECT_TRUE(lire_fichier(erreurs).starts_with("lanceur Vornal: ")) << lire_fichier(erreurs);
  const auto journal = lire_fichier(config / "Vornal" / "journal.txt");
  EXPECT_NE(journal.find(std::string("] lanceur ") + version_lanceur + " demarre\n"),
            std::string::npos)
      << journal;
  EXPECT_EQ(journal.find("demarre"), journal.rfind("demarre"));  // exactly one line
}

// The window libraries found first on the library path: a copy of the real
// GTK cut to `taille` bytes.
std::filesystem::path gtk_coupee(const std::filesystem::path& dossier, std::size_t taille) {
  namespace fs = std::filesystem;
  fs::create_directories(dossier);
  for (const char* lib : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib"}) {
    std::error_code erreur;
    const fs::path reelle = fs::canonical(fs::path(lib) / "libgtk-3.so.0", erreur);
    if (erreur) continue;
    ecrire_fichier(dossier / "libgtk-3.so.0", lire_fichier(reelle).substr(0, taille));
    break;
  }
  return dossier;
}

TEST_F(DemarrageFenetre, des_bibliotheques_de_fenetre_cassees_laissent_leur_raison_au_journal) {
  // Empty, the loader refuses it; cut short, mapping it faults (SIGBUS).
  struct Cas {
    const char* nom;
    std::size_t taille;
    int code;
    const char* raison;
  };
  for (const Cas& c : {Cas{"vide", 0, 101, "Impossible de charger "},
                       Cas{"coupee", 256 * 1024, 128 + SIGBUS, "SIGBUS en chargeant "}}) {
    SCOPED_TRACE(c.nom);
    const auto bibliotheques = gtk_coupee(tmp / c.nom, c.taille);
    if (!std::filesystem::exists(bibliotheques / "libgtk-3.so.0")) GTEST_SKIP() << "pas de GTK";
    const auto erreurs = tmp / (std::string(c.nom) + ".txt");
    std::filesystem::remove(config / "Vornal" / "journal.txt");
    Processus p(
        {"sh", "-c", "exec '" + std::string(VORNAL_PROGRAMME) + "' 2>'" + erreurs.string() + "'"},
        {"LD_LIBRARY_PATH=" + bibliotheques.string()});
    ASSERT_TRUE(p.lance());
    EXPECT_EQ(p.attendre(std::chrono::seconds(60)), c.code);
    const auto journal = lire_fichier(config / "Vornal" / "journal.txt");
    const auto demarre = journal.find(std::string("] lanceur ") + version_lanceur + " demarre\n");
    const auto raison =
        journal.find(std::string("] bibliotheques de fenetre non chargees : ") + c.raison);
    EXPECT_NE(demarre, std::string::npos) << journal;
    EXPECT_NE(raison, std::string::npos) << journal;
    EXPECT_LT(demarre, raison) << journal;
    EXPECT_NE(lire_fichier(erreurs).find(std::string("lanceur Vornal: ") +
                                         (c.code == 101 ? "Impossible" : "bibliotheques")),
              std::string::npos)
        << lire_fichier(erreurs);
  }
}

}  // namespace
}  // namespace vornal::test

namespace vornal::test {
namespace {

TEST_F(DemarrageFenetre, le_bouton_fermer_de_la_page_ferme_la_fenetre_et_finit_le_programme) {
  Bureau bureau;
  ASSERT_FALSE(bureau.erreur()) << *bureau.erreur();
  Processus lanceur({VORNAL_PROGRAMME}, bureau.env());
  ASSERT_TRUE(lanceur.lance());
  std::optional<std::string> id;
  for (int i = 0; i < 600 && !id; ++i) {
    auto s = bureau.x({"xdotool", "search", "--onlyvisible", "--name", "^Vornal$"});
    if (s && !s->empty())
      id = s->substr(0, s->find('\n'));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(id);
  // The page's own close button (top right of its title bar), once its script runs:
  // clicked until the program ends, since the first click may come before the page.
  std::optional<int> code;
  for (int i = 0; i < 60 && !code; ++i) {
    bureau.x({"xdotool", "mousemove", "--window", *id, "1339", "18", "click", "1"});
    code = lanceur.attendre(std::chrono::milliseconds(500));
  }
  EXPECT_EQ(code, 0);
}

// Polls (bounded) until the check holds.
template <class F>
bool jusqua(F verifier, std::chrono::seconds limite = std::chrono::seconds(60)) {
  const auto fin = std::chrono::steady_clock::now() + limite;
  while (!verifier()) {
    if (std::chrono::steady_clock::now() >= fin) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// The launcher's window once shown (bounded wait).
std::optional<std::string> fenetre_visible(const Bureau& bureau) {
  std::optional<std::string> id;
  jusqua([&] {
    auto s = bureau.x({"xdotool", "search", "--onlyvisible", "--name", "^Vornal$"});
    if (s && !s->empty()) id = s->substr(0, s->find('\n'));
    return id.has_value();
  });
  return id;
}

TEST_F(DemarrageFenetre, a_la_fermeture_les_processus_web_et_reseau_finissent_avec_le_programme) {
  Bureau bureau;
  ASSERT_FALSE(bureau.erreur()) << *bureau.erreur();
  Processus lanceur({VORNAL_PROGRAMME}, bureau.env());
  ASSERT_TRUE(lanceur.lance());
  const auto id = fenetre_visible(bureau);
  ASSERT_TRUE(id);
  // Its processes are recorded while it runs: once it has ended they belong to no one.
  std::vector<ProcessusVu> arbre;
  std::optional<int> code;
  for (int i = 0; i < 60 && !code; ++i) {
    reunir(arbre, arbre_de(lanceur.pid()));
    bureau.x({"xdotool", "mousemove", "--window", *id, "1339", "18", "click", "1"});
    code = lanceur.attendre(std::chrono::milliseconds(500));
  }
  ASSERT_EQ(code, 0);
  auto nom = [&](const char* n) {
    return std::any_of(arbre.begin(), arbre.end(),
                       [&](const auto& v) { return v.nom.starts_with(n); });
  };
  EXPECT_TRUE(nom("WebKitWebProces") && nom("WebKitNetworkPr"));
  // Gone at once in practice; 10 s keeps a loaded machine from failing the test.
  std::string restants;
  for (const auto& v : restants_apres(arbre, std::chrono::seconds(10))) {
    restants += " " + v.nom + "(" + std::to_string(v.pid) + ")";
  }
  EXPECT_EQ(restants, "");
}

TEST_F(DemarrageFenetre, un_ancien_lanceur_laisse_a_cote_est_supprime_au_demarrage) {
  Bureau bureau;
  ASSERT_FALSE(bureau.erreur()) << *bureau.erreur();
  const auto dossier = tmp / "installe";
  std::filesystem::create_directories(dossier);
  std::filesystem::copy_file(VORNAL_PROGRAMME, dossier / "vornal");
  ecrire_fichier(dossier / "vornal.old", "ancien");
  Processus lanceur({(dossier / "vornal").string()}, bureau.env());
  ASSERT_TRUE(lanceur.lance());
  bool supprime = false;
  for (int i = 0; i < 300 && !supprime; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    supprime = !std::filesystem::exists(dossier / "vornal.old");
  }
  EXPECT_TRUE(supprime);
  EXPECT_TRUE(lanceur.en_cours());  // the window stays open meanwhile
}

}  // namespace
}  // namespace vornal::test

namespace vornal::test {
namespace {

using namespace std::chrono_literals;

class UnSeulLanceur : public DemarrageFenetre {
 protected:
  // The first launcher's window minimised, a second start that ends at once
  // with 0; the first runs on alone and the log holds one start line.
  void un_second_demarrage_rend_la_main_au_premier() {
    Bureau bureau;
    ASSERT_FALSE(bureau.erreur()) << *bureau.erreur();
    Processus premier;
    ouvrir_le_premier(bureau, premier);
    if (HasFatalFailure()) return;

    Processus second(second_, bureau.env());
    ASSERT_TRUE(second.lance());
    EXPECT_EQ(second.attendre(60s), 0);
    EXPECT_TRUE(premier.en_cours());
    const auto journal = lire_fichier(config / "Vornal" / "journal.txt");
    EXPECT_EQ(journal.find("demarre"), journal.rfind("demarre")) << journal;
    if (activation) {
      EXPECT_TRUE(jusqua([&] {
        return !bureau.cachee(id) &&
               bureau.x({"xdotool", "getactivewindow"}).value_or("") == id + "\n";
      })) << "the first window is restored and focused";
    }
    EXPECT_TRUE(premier.en_cours());
  }

  // The first launcher started, its window shown (`id`), then minimised.
  void ouvrir_le_premier(const Bureau& bureau, Processus& premier) {
    premier = Processus(premier_, bureau.env());
    ASSERT_TRUE(premier.lance());
    const auto trouvee = fenetre_visible(bureau);
    ASSERT_TRUE(trouvee);
    id = *trouvee;
    bureau.x({"xdotool", "windowminimize", id});
    ASSERT_TRUE(jusqua([&] { return bureau.cachee(id); }));
  }

  // No bus for the test's own starts: neither an address nor the usual
  // socket (a dead address would stop the web process's sandbox instead).
  void sans_bus_ici() {
    definir_env("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    definir_env("XDG_RUNTIME_DIR", std::nullopt);
  }
  // The launcher on a session bus of its own, as in another login session.
  std::vector<std::string> sur_son_propre_bus() {
    const auto conf = tmp / "bus.conf";
    std::ofstream(conf)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:tmpdir="
        << tmp.string()
        << "</listen><auth>EXTERNAL</auth>"
           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    return {"dbus-run-session", "--config-file=" + conf.string(), "--", VORNAL_PROGRAMME};
  }

  std::vector<std::string> premier_{VORNAL_PROGRAMME};
  std::vector<std::string> second_{VORNAL_PROGRAMME};
  std::string id;
  bool activation = true;
};

TEST_F(UnSeulLanceur, sur_le_bus_un_second_demarrage_ramene_la_premiere_fenetre_et_sort_en_0) {
  const auto bus = bus_prive(GenreBus::sans_service);
  if (!bus.pret) GTEST_SKIP() << bus.raison;
  un_second_demarrage_rend_la_main_au_premier();

  // Another data folder is another player's launcher, even on this bus.
  Bureau bureau;
  ASSERT_FALSE(bureau.erreur()) << *bureau.erreur();
  auto env = bureau.env();
  env.push_back("XDG_CONFIG_HOME=" + (racine / "autre").string());
  Processus premier({VORNAL_PROGRAMME}, bureau.env());
  Processus autre({VORNAL_PROGRAMME}, env);
  EXPECT_TRUE(jusqua([&] {
    auto s = bureau.x({"xdotool", "search", "--onlyvisible", "--name", "^Vornal$"}).value_or("");
    return std::count(s.begin(), s.end(), '\n') == 2;
  })) << "both windows open";
  EXPECT_TRUE(premier.en_cours());
  EXPECT_TRUE(autre.en_cours());
}

TEST_F(UnSeulLanceur, sans_bus_un_second_demarrage_sort_en_0) {
  sans_bus_ici();
  activation = false;  // nothing to carry the hand-over
  un_second_demarrage_rend_la_main_au_premier();
}

// The data folder's lock decides, whatever the buses; with no bus in
// common nothing carries the hand-over.
TEST_F(UnSeulLanceur, le_premier_sur_un_bus_le_second_sans_bus) {
  sans_bus_ici();
  premier_ = sur_son_propre_bus();
  activation = false;
  un_second_demarrage_rend_la_main_au_premier();
}

TEST_F(UnSeulLanceur, le_premier_sans_bus_le_second_sur_un_bus) {
  sans_bus_ici();
  second_ = sur_son_propre_bus();
  activation = false;
  un_second_demarrage_rend_la_main_au_premier();
}

TEST_F(UnSeulLanceur, chacun_sur_son_bus) {
  sans_bus_ici();
  premier_ = sur_son_propre_bus();
  second_ = sur_son_propre_bus();
  activation = false;
  un_second_demarrage_rend_la_main_au_premier();
}

TEST_F(UnSeulLanceur, une_premiere_fenetre_figee_ne_retient_pas_le_second_demarrage) {
  const auto bus = bus_prive(GenreBus::sans_service);
  if (!bus.pret) GTEST_SKIP() << bus.raison;
  Bureau bureau;
  ASSERT_FALSE(bureau.erreur()) << *bureau.erreur();
  Processus premier;
  ouvrir_le_premier(bureau, premier);
  if (HasFatalFailure()) return;
  ASSERT_EQ(::kill(premier.pid(), SIGSTOP), 0);

  // The second start asks without waiting for an answer, so it ends while
  // the first is still frozen; 20 s is far above that and below the bus's
  // 25 s wait for an answer that never comes.
  Processus second({VORNAL_PROGRAMME}, bureau.env());
  ASSERT_TRUE(second.lance());
  const auto code = second.attendre(20s);
  ::kill(premier.pid(), SIGCONT);
  EXPECT_EQ(code, 0);
  // The request waited on the bus: the first window comes forward once thawed.
  EXPECT_TRUE(jusqua([&] { return !bureau.cachee(id); }));
  EXPECT_TRUE(premier.en_cours());
}

}  // namespace
}  // namespace vornal::test
