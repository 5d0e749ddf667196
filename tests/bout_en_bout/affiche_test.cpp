// A player's first start, as the X screen shows it: the first frame that
// shows the page already has the background video's poster under it.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <set>

#include "coquille/aides/bureau.hpp"
#include "coquille/aides/ecran.hpp"
#include "outils/bac_a_sable.hpp"
#include "outils/jeu_de_test.hpp"

namespace vornal::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The launcher's window on the 1920×1080 screen: 1366×800, centred.
constexpr int gauche = (1920 - 1366) / 2, haut = (1080 - 800) / 2;

// Whether the window's area shows the page rather than the window's own
// flat fill: many colours along a few rows.
bool montre_la_page(const Ecran& e) {
  std::set<int> couleurs;
  for (int rang = 1; rang <= 5; ++rang) {
    for (int x = 0; x < 1366; x += 4) {
      const auto c = e.pixel(gauche + x, haut + 800 * rang / 6);
      couleurs.insert((c[0] & 0xF0) << 16 | (c[1] & 0xF0) << 8 | (c[2] & 0xF0));
    }
  }
  return couleurs.size() >= 8;
}

class Affiche : public BacASable {};

TEST_F(Affiche, la_premiere_image_de_la_page_montre_l_affiche_sous_la_zone_de_jeu) {
  // The poster as the page covers the window with it (object-fit: cover).
  GError* erreur = nullptr;
  GdkPixbuf* affiche = gdk_pixbuf_new_from_file(
      (fs::path(VORNAL_SOURCES) / "ui" / "assets" / "fond.jpg").c_str(), &erreur);
  ASSERT_TRUE(affiche) << (erreur ? erreur->message : "");
  const int la = gdk_pixbuf_get_width(affiche), ha = gdk_pixbuf_get_height(affiche);
  const double echelle = std::max(1366.0 / la, 800.0 / ha);
  const double decalage_x = (la * echelle - 1366) / 2, decalage_y = (ha * echelle - 800) / 2;
  auto attendu = [&](int x, int y) {
    const int ix = std::clamp(int((x + decalage_x) / echelle), 0, la - 1);
    const int iy = std::clamp(int((y + decalage_y) / echelle), 0, ha - 1);
    const guint8* p = gdk_pixbuf_read_pixels(affiche) + iy * gdk_pixbuf_get_rowstride(affiche) +
                      ix * gdk_pixbuf_get_n_channels(affiche);
    return Couleur{p[0], p[1], p[2]};
  };

  Bureau bureau;
  ASSERT_FALSE(bureau.erreur()) << *bureau.erreur();
  definir_env("VORNAL_ADRESSE", "http://127.0.0.1:9/");
  // A first start: this sandbox's profile, caches and data folder are new.
  Processus lanceur({VORNAL_PROGRAMME}, bureau.env());
  ASSERT_TRUE(lanceur.lance());
  const auto fichier = fs::path(VORNAL_SORTIE_TESTS) / "premiere-image.png";
  std::optional<Ecran> page;
  EXPECT_TRUE(attendre_que(
      [&] {
        auto e = Ecran::capturer(bureau, fichier);
        if (e && montre_la_page(*e)) page = std::move(e);
        return page.has_value() || !lanceur.en_cours();
      },
      60s));
  ASSERT_TRUE(page) << (lanceur.en_cours() ? "pas de page à l'écran" : "le lanceur s'est arrêté");

  // Beside the play zone and above it, where no element covers the
  // background (the hills and the glow over them): the poster's pixels, not
  // a flat fill. Under the zone itself the veil leaves them almost flat.
  int pareils = 0, points = 0;
  Couleur premier = page->pixel(gauche + 520, haut + 400);
  bool uni = true;
  for (int y = 400; y <= 560; y += 20) {
    for (int x = 520; x <= 800; x += 20) {
      const auto vu = page->pixel(gauche + x, haut + y);
      ++points;
      if (ecart(vu, attendu(x, y)) <= 24) ++pareils;
      if (ecart(vu, premier) > 12) uni = false;
    }
  }
  g_object_unref(affiche);
  EXPECT_FALSE(uni);
  EXPECT_GE(pareils * 10, points * 8) << pareils << " / " << points << ", capture : " << fichier;
  lanceur.arreter();
}

}  // namespace
}  // namespace vornal::test
