/*
 * Tests disque_rotatif against a fake sysfs built inside the sandbox. Each case links
 * dev/block/<MAJ:MIN of the sandbox's device> to a device folder and writes that disk's
 * queue/rotational. A partition is marked by a partition file, and its value is read from the
 * parent disk's folder.
 */
#include "plateforme/disque.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <string>

#include "outils/bac_a_sable.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;

class DisqueRotatif : public test::BacASable {
 protected:
  // "MAJ:MIN" of the device holding the sandbox, as sysfs names it.
  std::string numero() {
    struct stat infos {};
    EXPECT_EQ(::stat(racine.c_str(), &infos), 0);
    return std::to_string(major(infos.st_dev)) + ":" + std::to_string(minor(infos.st_dev));
  }
};

TEST_F(DisqueRotatif, lit_le_disque_ou_le_disque_parent_d_une_partition) {
  const struct {
    const char* nom;
    const char* appareil;    // relative to the fake sysfs; nullptr: no dev/block entry
    bool partition;          // `appareil` is a partition of its parent folder
    const char* rotational;  // the disk's queue/rotational; nullptr: missing
    bool attendu;
  } cas[] = {
      {"disque_qui_tourne", "devices/pci0/block/sda", false, "1\n", true},
      {"disque_ssd", "devices/pci0/block/sda", false, "0\n", false},
      {"partition_d_un_disque_qui_tourne", "devices/pci0/block/sdb/sdb2", true, "1\n", true},
      {"partition_d_un_ssd", "devices/pci0/block/nvme0n1/nvme0n1p1", true, "0\n", false},
      {"sans_entree_dev_block", nullptr, false, "1\n", false},
      {"sans_rotational", "devices/virtual/block/dm-0", false, nullptr, false},
      {"valeur_illisible", "devices/pci0/block/sdc", false, "oui\n", false},
  };
  // Each case gets its own sysfs folder named after it, so no case sees another's files.
  for (const auto& [nom, appareil, partition, rotational, attendu] : cas) {
    SCOPED_TRACE(nom);
    const fs::path sysfs = racine / "sysfs" / nom;
    fs::create_directories(sysfs / "dev" / "block");
    if (appareil) {
      const fs::path dossier = sysfs / appareil;
      fs::create_directories(dossier);
      // A partition has no queue of its own, so rotational is written in the parent disk folder.
      const fs::path disque = partition ? dossier.parent_path() : dossier;
      if (partition) test::ecrire_fichier(dossier / "partition", "2\n");
      if (rotational) test::ecrire_fichier(disque / "queue" / "rotational", rotational);
      // Like sysfs: a relative link to the device's folder.
      fs::create_symlink(fs::path("../..") / appareil, sysfs / "dev" / "block" / numero());
    } else {
      // A rotating disk exists here but nothing links to it, so a false result shows that the
      // lookup goes through dev/block.
      test::ecrire_fichier(sysfs / "devices" / "pci0" / "block" / "sda" / "queue" / "rotational",
                           rotational);
    }
    // racine is the path looked up, so the link name from numero() must match its device.
    EXPECT_EQ(plateforme::disque_rotatif(racine, sysfs), attendu);
  }
}

TEST_F(DisqueRotatif, un_chemin_absent_ne_tourne_pas) {
  // A path that does not exist yields false rather than an error.
  EXPECT_FALSE(plateforme::disque_rotatif(racine / "absent"));
}

TEST(ProcesseursUtilisables, au_moins_un) { EXPECT_GE(plateforme::processeurs_utilisables(), 1u); }

}  // namespace
}  // namespace vornal
