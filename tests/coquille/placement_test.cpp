// The real window on a screen smaller than itself: it fits its monitor's
// work area, centred there, with the title bar's buttons on the screen.

#include <gtest/gtest.h>

#include <cstdio>

#include "coquille/aides/fenetre_pilotee.hpp"
#include "outils/jeu_de_test.hpp"

namespace vornal::test {
namespace {

using nlohmann::json;

struct Cas {
  const char* nom;
  const char* ecran;    // Xvfb's screen
  const char* echelle;  // GDK_SCALE; nullptr: none
  int marge_haut;       // reserved by the window manager at the top
  // What the window gets, in screen pixels, and its minimum size.
  int x, y, largeur, hauteur;
  const char* minimum;
};

void PrintTo(const Cas& c, std::ostream* os) { *os << c.nom; }

class Placement : public FenetrePilotee, public ::testing::WithParamInterface<Cas> {
 protected:
  // The desktop is the case's own, set up by the test.
  void SetUp() override { BacASable::SetUp(); }
};

TEST_P(Placement, la_fenetre_tient_dans_la_zone_de_travail_centree_ses_boutons_a_l_ecran) {
  const Cas& cas = GetParam();
  if (cas.marge_haut > 0) {
    // openbox's own configuration with a reserved strip, as a panel makes.
    std::string rc = lire_fichier("/etc/xdg/openbox/rc.xml");
    const auto marge = rc.find("<top>0</top>", rc.find("<margins>"));
    ASSERT_NE(marge, std::string::npos);
    rc.replace(marge, 12, "<top>" + std::to_string(cas.marge_haut) + "</top>");
    ecrire_fichier(config / "openbox" / "rc.xml", rc);
  }
  if (cas.echelle) definir_env("GDK_SCALE", cas.echelle);
  ASSERT_NO_FATAL_FAILURE(ouvrir_bureau(cas.ecran));
  // openbox announces its work area a moment after itself.
  ASSERT_TRUE(attendre_que([&] {
    return bureau->x({"xprop", "-root", "_NET_WORKAREA"})
               .value_or("")
               .find("= 0, " + std::to_string(cas.marge_haut) + ", ") != std::string::npos;
  })) << bureau->x({"xprop", "-root", "_NET_WORKAREA"}).value_or("");
  ASSERT_NO_FATAL_FAILURE(ouvrir_pilote());

  const auto g = pilote->geometrie();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->x, cas.x);
  EXPECT_EQ(g->y, cas.y);
  EXPECT_EQ(g->largeur, cas.largeur);
  EXPECT_EQ(g->hauteur, cas.hauteur);
  const auto id = pilote->fenetre_x();
  ASSERT_TRUE(id);
  const auto indications = bureau->x({"xprop", "-id", *id, "WM_NORMAL_HINTS"}).value_or("");
  EXPECT_NE(indications.find(cas.minimum), std::string::npos) << indications;

  // The page fills the window, and "Réduire" and "Fermer" lie on the screen.
  const auto boites = pilote->executer(
      "const d = window.devicePixelRatio;"
      "return [window.innerWidth * d, window.innerHeight * d].concat("
      "  ['btn-reduire', 'btn-fermer'].map(id => {"
      "    const r = document.getElementById(id).getBoundingClientRect();"
      "    return [r.left, r.top, r.right, r.bottom].map(v => Math.round(v * d));"
      "  }));");
  ASSERT_TRUE(boites) << boites.error().texte;
  EXPECT_EQ((*boites)[0], g->largeur);
  EXPECT_EQ((*boites)[1], g->hauteur);
  int l = 0, h = 0;
  ASSERT_EQ(std::sscanf(cas.ecran, "%dx%d", &l, &h), 2);
  for (std::size_t i = 2; i < boites->size(); ++i) {
    const auto& b = (*boites)[i];
    EXPECT_GE(g->x + b[0].get<int>(), 0) << b;
    EXPECT_GE(g->y + b[1].get<int>(), cas.marge_haut) << b;
    EXPECT_LE(g->x + b[2].get<int>(), l) << b;
    EXPECT_LE(g->y + b[3].get<int>(), h) << b;
    EXPECT_GT(b[2].get<int>(), b[0].get<int>()) << b;
  }
}

// On 1280 × 720 a strip of 40 px kept by the window manager leaves room for
// the minimum size, which stays; a strip of 100 px does not, and the window
// goes below it to fit. At scale 2 on 1920 × 1080 the screen is 960 × 540
// pixels of the page, below the minimum too.
INSTANTIATE_TEST_SUITE_P(Ecrans, Placement,
                         ::testing::Values(Cas{"ecran_1280x720_marge_40", "1280x720x24", nullptr,
                                               40, 0, 40, 1280, 680, "minimum size: 1100 by 660"},
                                           Cas{"ecran_1280x720_marge_100", "1280x720x24", nullptr,
                                               100, 0, 100, 1280, 620, "minimum size: 1100 by 620"},
                                           Cas{"ecran_1920x1080_echelle_2", "1920x1080x24", "2", 0,
                                               0, 0, 1920, 1080, "minimum size: 1920 by 1080"}),
                         [](const auto& info) { return std::string(info.param.nom); });

// What the launcher itself asks for, with no window manager to fit or move
// it afterwards: the work area a panel leaves is published by the test.
struct Demande {
  const char* nom;
  const char* ecran;
  int zx, zy, zl, zh;  // the work area
  int x, y, largeur, hauteur;
};

void PrintTo(const Demande& d, std::ostream* os) { *os << d.nom; }

class PlacementDemande : public FenetrePilotee, public ::testing::WithParamInterface<Demande> {
 protected:
  void SetUp() override { BacASable::SetUp(); }
};

TEST_P(PlacementDemande, sans_gestionnaire_la_fenetre_demande_la_zone_de_travail_et_s_y_centre) {
  const Demande& d = GetParam();
  bureau = std::make_unique<Bureau>(d.ecran, false);
  ASSERT_FALSE(bureau->erreur()) << *bureau->erreur();
  ASSERT_TRUE(bureau->annoncer_zone_de_travail(d.zx, d.zy, d.zl, d.zh));
  ASSERT_NO_FATAL_FAILURE(ouvrir_pilote());
  const auto g = pilote->geometrie();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->x, d.x);
  EXPECT_EQ(g->y, d.y);
  EXPECT_EQ(g->largeur, d.largeur);
  EXPECT_EQ(g->hauteur, d.hauteur);
  const auto indications =
      bureau->x({"xprop", "-id", *pilote->fenetre_x(), "WM_NORMAL_HINTS"}).value_or("");
  EXPECT_NE(indications.find("minimum size: 1100 by 660"), std::string::npos) << indications;
}

// A panel at the top of a small screen, one at the top of a large screen
// (the window centred below it), one on the left of a small screen.
INSTANTIATE_TEST_SUITE_P(Zones, PlacementDemande,
                         ::testing::Values(Demande{"panneau_haut_1280x720", "1280x720x24", 0, 40,
                                                   1280, 680, 0, 40, 1280, 680},
                                           Demande{"panneau_haut_1920x1080", "1920x1080x24", 0, 30,
                                                   1920, 1050, 277, 155, 1366, 800},
                                           Demande{"panneau_gauche_1280x720", "1280x720x24", 64, 0,
                                                   1216, 720, 64, 0, 1216, 720}),
                         [](const auto& info) { return std::string(info.param.nom); });

}  // namespace
}  // namespace vornal::test
