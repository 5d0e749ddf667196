// The windowed start when the shell cannot be built (no display at all).

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "coquille/aides/arbre.hpp"
#include "coquille/aides/bureau.hpp"
#include "coquille/aides/processus.hpp"
#include "outils/bac_a_sable.hpp"

namespace vornal::test {
namespace {

class DemarrageFenetre : public BacASable {};

TEST_F(DemarrageFenetre, sans_affichage_ecrit_la_ligne_de_demarrage_puis_sort_en_101) {
  definir_env("DISPLAY", std::nullopt);
  definir_env("WAYLAND_DISPLAY", std::nullopt);
  const auto erreurs = tmp / "erreurs.txt";
  Processus p({"sh", "-c", std::string("exec '") + VORNAL_PROGRAMME + "' 2>'" +
                               erreurs.string() + "'"});
  ASSERT_TRUE(p.lance());
  EXPECT_EQ(p.attendre(std::chrono::seconds(60)), 101);
  EXPECT_TRUE(lire_fichier(erreurs).starts_with("lanceur Vornal: ")) << lire_fichier(erreurs);
  const auto journal = lire_fichier(config / "Vornal" / "journal.txt");
  EXPECT_NE(journal.find("] lanceur 0.1.5 demarre\n"), std::string::npos) << journal;
  EXPECT_EQ(journal.find("demarre"), journal.rfind("demarre"));  // exactly one line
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
    if (s && !s->empty()) id = s->substr(0, s->find('\n'));
    else std::this_thread::sleep_for(std::chrono::milliseconds(100));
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

// The launcher's window once shown (bounded wait).
std::optional<std::string> fenetre_vornal(Bureau& bureau) {
  for (int i = 0; i < 600; ++i) {
    auto s = bureau.x({"xdotool", "search", "--onlyvisible", "--name", "^Vornal$"});
    if (s && !s->empty()) return s->substr(0, s->find('\n'));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

TEST_F(DemarrageFenetre, a_la_fermeture_les_processus_web_et_reseau_finissent_avec_le_programme) {
  Bureau bureau;
  ASSERT_FALSE(bureau.erreur()) << *bureau.erreur();
  Processus lanceur({VORNAL_PROGRAMME}, bureau.env());
  ASSERT_TRUE(lanceur.lance());
  const auto id = fenetre_vornal(bureau);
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
