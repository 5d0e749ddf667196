#include "plateforme/fenetres_x11.hpp"

#include <gtest/gtest.h>

#include "outils/jeu_de_test.hpp"
#include "outils/serveur_x.hpp"
#include "plateforme/processus.hpp"

namespace vornal::plateforme {
namespace {

namespace fs = std::filesystem;
using test::attendre_que;

class FenetresX11 : public test::BacAX11 {
 protected:
  // Starts the stand-in client with `mode` and waits for its windows.
  void demarrer_client(const std::string& mode) {
    // The client is released before the game folder it runs in is removed and made again, so each
    // call starts from an empty folder.
    client.reset();
    jeu.reset();
    fs::remove_all(racine / "jeu");
    jeu.emplace(racine / "jeu");
    jeu->mode_client(mode);
    rendre_executable(jeu->client());
    auto p = Processus::demarrer({jeu->client(), {}, jeu->dossier() / "jeu", {}, {}, false});
    ASSERT_TRUE(p) << p.error().texte;
    client.emplace(std::move(*p));
    // attendre_que polls until the client lists its main window; if it never does, the test stops
    // here instead of reading an empty map.
    ASSERT_TRUE(attendre_que([&] { return jeu->fenetres_client().contains("principale"); }));
    fenetres = jeu->fenetres_client();
  }
  void TearDown() override {
    client.reset();
    jeu.reset();
    BacAX11::TearDown();
  }

  std::optional<test::JeuDeTest> jeu;
  std::optional<Processus> client;
  std::map<std::string, std::uint32_t> fenetres;
};

TEST_F(FenetresX11, garde_les_fenetres_visibles_sans_proprietaire_du_processus) {
  // Without _NET_WM_PID the X-Resource extension tells the owner.
  for (const char* mode : {"dialogue cachee", "pid dialogue cachee"}) {
    SCOPED_TRACE(mode);
    demarrer_client(mode);
    auto ecran = EcranX11::ouvrir();
    ASSERT_TRUE(ecran);
    EXPECT_EQ(ecran->fenetres_du_processus(client->identifiant()),
              std::vector<std::uint32_t>{fenetres["principale"]});
    // A pid that matches no window gets an empty list, not the client's windows.
    EXPECT_TRUE(ecran->fenetres_du_processus(client->identifiant() + 100000).empty());
    // Finding no windows for a pid does not count as losing the connection.
    EXPECT_FALSE(ecran->coupe());
    client.reset();
  }
}

TEST_F(FenetresX11, un_net_wm_pid_d_un_autre_processus_l_emporte) {
  demarrer_client("autre_pid");
  auto ecran = EcranX11::ouvrir();
  ASSERT_TRUE(ecran);
  // In this mode the window's _NET_WM_PID names some other process, and that property is
  // preferred, so the client's own pid gets nothing.
  EXPECT_TRUE(ecran->fenetres_du_processus(client->identifiant()).empty());
}

TEST_F(FenetresX11, la_liste_du_gestionnaire_de_fenetres_fait_foi_quand_elle_existe) {
  demarrer_client("");
  auto ecran = EcranX11::ouvrir();
  ASSERT_TRUE(ecran);
  // An empty client list from the window manager is still taken at its word: the client's real
  // window is left out until the list names it.
  x11.definir_liste_clients({});
  EXPECT_TRUE(ecran->fenetres_du_processus(client->identifiant()).empty());
  x11.definir_liste_clients({fenetres["principale"]});
  EXPECT_EQ(ecran->fenetres_du_processus(client->identifiant()),
            std::vector<std::uint32_t>{fenetres["principale"]});
}

TEST_F(FenetresX11, pose_l_icone_sur_la_fenetre) {
  demarrer_client("");
  auto ecran = EcranX11::ouvrir();
  ASSERT_TRUE(ecran);
  const std::vector<ImageIcone> images{{2, {1, 2, 3, 4}}, {1, {0xFF123456}}};
  EXPECT_TRUE(ecran->poser_icone(fenetres["principale"], images));
  // Each image is written as side, side and then side×side pixels, in the order given: side 2
  // gives 2,2,1,2,3,4, and side 1 gives 1,1,0xFF123456.
  EXPECT_EQ(x11.icone(fenetres["principale"]),
            (std::vector<std::uint32_t>{2, 2, 1, 2, 3, 4, 1, 1, 0xFF123456}));
  // A window that no longer exists is only a failure.
  EXPECT_FALSE(ecran->poser_icone(0x7fffffe, images));
  // A failed request on a bad window leaves coupe() false.
  EXPECT_FALSE(ecran->coupe());
}

TEST_F(FenetresX11, rien_sans_affichage_x11_et_rien_de_fatal_quand_il_disparait) {
  // Neither a missing DISPLAY nor a display with no server behind it yields a screen.
  definir_env("DISPLAY", std::nullopt);
  EXPECT_FALSE(EcranX11::ouvrir());
  definir_env("DISPLAY", ":4999");
  EXPECT_FALSE(EcranX11::ouvrir());

  definir_env("DISPLAY", x11.affichage());
  auto ecran = EcranX11::ouvrir();
  ASSERT_TRUE(ecran);
  // Once the server is gone, calls fail quietly without ending the process, and coupe() reports
  // the loss.
  x11.arreter();
  EXPECT_TRUE(ecran->fenetres_du_processus(1).empty());
  EXPECT_TRUE(ecran->coupe());
  EXPECT_FALSE(ecran->poser_icone(1, {{1, {0}}}));
}

}  // namespace
}  // namespace vornal::plateforme
