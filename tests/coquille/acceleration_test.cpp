/*
 * Tests the choice between hardware and software rendering, using a /dev/dri and a /sys/class/drm
 * built under the sandbox's tmp folder. An explicit oui or non wins, oui even over the software-GL
 * flag. Otherwise the flag forces software, and probing takes a render node the user can open with
 * a GPU driver behind it. The reason string names what decided.
 */
#include "coquille/acceleration.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "outils/bac_a_sable.hpp"

namespace vornal::coquille {
namespace {

namespace fs = std::filesystem;

// A /dev/dri and a /sys/class/drm of files: render nodes with the kernel
// driver behind each, as sysfs links them.
class Acceleration : public test::BacASable {
 protected:
  // Creates an empty device file with the given mode, plus a device/driver symlink to a folder
  // named after the driver, laid out as sysfs does.
  void noeud(const std::string& nom, const std::string& pilote,
             fs::perms droits = fs::perms(0660)) {
    fs::create_directories(dri);
    std::ofstream(dri / nom) << "";
    fs::permissions(dri / nom, droits);
    fs::create_directories(drm / "pilotes" / pilote);
    fs::create_directories(drm / nom / "device");
    fs::create_symlink(drm / "pilotes" / pilote, drm / nom / "device" / "driver");
  }
  ChoixAcceleration choisir(std::optional<std::string_view> demande, bool gl_logiciel = false) {
    return choisir_acceleration(demande, gl_logiciel, dri, drm);
  }
  // dri and drm are set after the base SetUp, which provides tmp.
  void SetUp() override {
    BacASable::SetUp();
    dri = tmp / "dri";
    drm = tmp / "drm";
  }
  fs::path dri, drm;
};

TEST_F(Acceleration, la_variable_force_chaque_choix_et_auto_sonde_la_machine) {
  noeud("card0", "i915");
  noeud("renderD128", "i915");
  struct Cas {
    std::optional<std::string_view> demande;
    bool gl_logiciel;
    bool materielle;
    std::string raison;
  };
  // An absent, auto or empty value probes; an unknown value probes too, and the reason says it was
  // ignored. card0 is a display node and is passed over for renderD128.
  const Cas cas[] = {
      {std::nullopt, false, true, (dri / "renderD128").string() + ", pilote i915"},
      {"auto", false, true, (dri / "renderD128").string() + ", pilote i915"},
      {"", false, true, (dri / "renderD128").string() + ", pilote i915"},
      {"non", false, false, "VORNAL_ACCELERATION=non"},
      {"oui", true, true, "VORNAL_ACCELERATION=oui"},
      {std::nullopt, true, false, "LIBGL_ALWAYS_SOFTWARE"},
      {"peut-etre", false, true,
       (dri / "renderD128").string() + ", pilote i915, VORNAL_ACCELERATION=peut-etre ignoree"},
  };
  for (const auto& c : cas) {
    const auto choix = choisir(c.demande, c.gl_logiciel);
    EXPECT_EQ(choix.materielle, c.materielle) << c.demande.value_or("(absente)");
    EXPECT_EQ(choix.raison, c.raison);
  }
}

TEST_F(Acceleration, sans_noeud_de_rendu_utilisable_le_rendu_est_logiciel) {
  // No /dev/dri at all, then one with only a display node (card0).
  EXPECT_EQ(choisir(std::nullopt).raison, "aucun noeud de rendu sous " + dri.string());
  noeud("card0", "i915");
  EXPECT_FALSE(choisir(std::nullopt).materielle);
  // A render node with no GPU behind it: Mesa draws there in software.
  noeud("renderD128", "vgem");
  auto choix = choisir(std::nullopt);
  EXPECT_FALSE(choix.materielle);
  EXPECT_EQ(choix.raison, "renderD128 sans GPU (vgem)");
  // A second node with a GPU is the one taken.
  noeud("renderD129", "amdgpu");
  choix = choisir(std::nullopt);
  EXPECT_TRUE(choix.materielle);
  EXPECT_EQ(choix.raison, (dri / "renderD129").string() + ", pilote amdgpu");
}

TEST_F(Acceleration, un_noeud_que_l_utilisateur_ne_peut_ouvrir_ne_compte_pas) {
  // root opens any file whatever its mode, so the closed node would count.
  if (::geteuid() == 0) GTEST_SKIP() << "root ouvre tout fichier";
  // Mode none: the node exists but cannot be opened, and the reason says so.
  noeud("renderD128", "i915", fs::perms::none);
  const auto choix = choisir(std::nullopt);
  EXPECT_FALSE(choix.materielle);
  EXPECT_EQ(choix.raison, "renderD128 inaccessible");
}

}  // namespace
}  // namespace vornal::coquille
