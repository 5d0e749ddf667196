/*
 * Checks that appliquer_icone puts an icon file's images on the X11 main window of a given process
 * and on no other window, counts its applications and cycles, and does nothing without a display.
 * Each test starts the client with demarrer_client, writes the icon with icone, applies it, then
 * reads the window's icon back through the fixture's x11 helper.
 */
#include "jeu/icone_jeu.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "outils/bac_jeu.hpp"
#include "plateforme/processus.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using test::attendre_que;

// The cycle test shows that the first field caps the cycles. With this cadence the tests expect
// exactly six applications, the value of the third field.
constexpr CadenceIcone rapide{1000, milliseconds(10), 6};

class IconeJeu : public test::BacJeu {
 protected:
  // Starts the stand-in client with a main window, a dialog and a hidden one.
  int demarrer_client() {
    jeu->mode_client("dialogue cachee");
    plateforme::rendre_executable(jeu->client());
    auto p =
        plateforme::Processus::demarrer({jeu->client(), {}, jeu->dossier() / "jeu", {}, {}, false});
    EXPECT_TRUE(p) << p.error().texte;
    client.emplace(std::move(*p));
    // Waiting for the dialog means the client has made its windows before any icon is applied.
    EXPECT_TRUE(attendre_que([&] { return jeu->fenetres_client().contains("dialogue"); }));
    return client->identifiant();
  }
  fs::path icone(const std::string& contenu) {
    const fs::path chemin = jeu->dossier() / "jeu" / "vornal.ico";
    test::ecrire_fichier(chemin, contenu);
    return chemin;
  }
  void TearDown() override {
    client.reset();
    BacJeu::TearDown();
  }
  std::optional<plateforme::Processus> client;
};

TEST_F(IconeJeu, pose_les_deux_tailles_sur_la_fenetre_principale_six_fois_puis_s_arrete) {
  const int pid = demarrer_client();
  const auto bilan = appliquer_icone(
      icone(test::fabriquer_ico({{16, 0xFFFF0000}, {32, 0xFF0000FF}})), pid, rapide);
  EXPECT_EQ(bilan.applications, 6);
  auto fenetres = jeu->fenetres_client();
  const auto posee = x11.icone(fenetres["principale"]);
  ASSERT_TRUE(posee);
  // Expected layout is width, height, then width*height pixel values, with the 32-pixel image
  // first even though the file lists the 16-pixel one first.
  std::vector<std::uint32_t> attendue{32, 32};
  attendue.insert(attendue.end(), 32 * 32, 0xFF0000FF);
  attendue.insert(attendue.end(), {16, 16});
  attendue.insert(attendue.end(), 16 * 16, 0xFFFF0000);
  EXPECT_EQ(*posee, attendue);
  EXPECT_FALSE(x11.icone(fenetres["dialogue"]));
  EXPECT_FALSE(x11.icone(fenetres["cachee"]));
}

TEST_F(IconeJeu, une_icone_illisible_ne_pose_rien_mais_compte_ses_applications) {
  const int pid = demarrer_client();
  // An unreadable file still counts its six applications, even though nothing is set on the
  // window.
  EXPECT_EQ(appliquer_icone(icone("pas une icone"), pid, rapide).applications, 6);
  EXPECT_FALSE(x11.icone(jeu->fenetres_client()["principale"]));
}

TEST_F(IconeJeu, sans_fenetre_du_client_s_arrete_au_bout_de_ses_cycles) {
  // The test process owns no client window, so nothing is applied and the loop stops at the 5
  // cycles given.
  const auto bilan = appliquer_icone(icone(test::fabriquer_ico({{32, 0xFF0000FF}})), ::getpid(),
                                     {5, milliseconds(1), 6});
  EXPECT_EQ(bilan.cycles, 5);
  EXPECT_EQ(bilan.applications, 0);
}

TEST_F(IconeJeu, sans_affichage_x11_ne_fait_rien) {
  definir_env("DISPLAY", std::nullopt);
  const auto bilan =
      appliquer_icone(icone(test::fabriquer_ico({{32, 0xFF0000FF}})), ::getpid(), rapide);
  EXPECT_EQ(bilan.cycles, 0);
}

}  // namespace
}  // namespace vornal
