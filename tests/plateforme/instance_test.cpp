// The instance a self-update gives up is free at once for the next launcher.
// The hand-over between two real starts, on one bus, two or none, is tested
// with the window (tests/coquille/demarrage_fenetre_test.cpp).

#include "plateforme/instance.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "outils/bac_a_sable.hpp"
#include "outils/bus_prive.hpp"
#include "outils/jeu_de_test.hpp"
#include "plateforme/verrou.hpp"

namespace vornal::plateforme {
namespace {

namespace fs = std::filesystem;

class Instance_ : public test::BacASable {};

// The launcher's names on the session bus.
int noms_du_lanceur() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return -1;
  GVariant* r = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
      nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  int n = 0;
  if (r) {
    GVariantIter* noms = nullptr;
    const gchar* nom = nullptr;
    g_variant_get(r, "(as)", &noms);
    while (g_variant_iter_next(noms, "&s", &nom))
      if (std::string_view(nom).starts_with("fr.vornal.lanceur.d")) ++n;
    g_variant_iter_free(noms);
    g_variant_unref(r);
  }
  g_object_unref(bus);
  return n;
}

// Whether the lock file is free (taken and given back at once).
bool verrou_libre(const fs::path& fichier) {
  auto essai = VerrouFichier::prendre(fichier);
  return essai && essai->has_value();
}

TEST_F(Instance_, sur_le_bus_le_verrou_est_pris_aussi_et_tout_est_rendu_a_la_cession) {
  const auto bus = test::bus_prive(test::GenreBus::sans_service);
  if (!bus.pret) GTEST_SKIP() << bus.raison;
  const fs::path verrou = config / "Vornal" / "instance.verrou";
  auto instance = Instance::reclamer(config / "Vornal");
  ASSERT_TRUE(instance->tenue());
  EXPECT_EQ(noms_du_lanceur(), 1);
  EXPECT_FALSE(verrou_libre(verrou)) << "held beside the bus name";

  // A second claim (a lock is refused to a second open in one process too)
  // is not held and leaves the name where it is; its request reaches the
  // first through the bus.
  bool active = false;
  instance->sur_activation([&] { active = true; });
  auto second = Instance::reclamer(config / "Vornal");
  EXPECT_FALSE(second->tenue());
  EXPECT_EQ(noms_du_lanceur(), 1);
  EXPECT_TRUE(test::attendre_que([&] {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    return active;
  }));

  instance->ceder();
  EXPECT_FALSE(instance->tenue());
  EXPECT_EQ(noms_du_lanceur(), 0);
  EXPECT_TRUE(verrou_libre(verrou));
}

TEST_F(Instance_, sans_bus_le_fichier_verrou_est_libere_a_la_cession) {
  definir_env("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  definir_env("XDG_RUNTIME_DIR", std::nullopt);
  const fs::path verrou = config / "Vornal" / "instance.verrou";
  auto instance = Instance::reclamer(config / "Vornal");
  ASSERT_TRUE(instance->tenue());
  EXPECT_FALSE(verrou_libre(verrou)) << "held while the launcher runs";
  EXPECT_FALSE(Instance::reclamer(config / "Vornal")->tenue());
  instance->ceder();
  EXPECT_TRUE(verrou_libre(verrou));
}

}  // namespace
}  // namespace vornal::plateforme
