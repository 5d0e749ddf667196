/*
 * Tests verifier_portee and creer_dossier_prive on the player's config folder, as the player (not
 * root) sees it. Each case in a table arranges the owners and modes of "parent" and "Vornal" under
 * its own folder. Both scopes are then checked as the player, and the texts expected are built
 * from short codes. A second test accepts a folder whose group holds only its owner, and a third
 * checks that creation makes each new level 0700, owned by the player, and reports a file in the
 * way.
 */
#include "plateforme/portee.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "outils/autre_utilisateur.hpp"
#include "outils/bac_a_sable.hpp"
#include "plateforme/fichiers.hpp"
#include "plateforme/utilisateur.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;
using plateforme::Portee;
using test::donner;
using test::uid_joueur;
using test::uid_voisin;

class PorteeDossier : public test::BacASable {
 protected:
  void SetUp() override {
    BacASable::SetUp();
    // Others may pass through, as through /home.
    fs::permissions(racine, fs::perms(0755));
  }
};

// The player's folder <cas>/parent/Vornal, as the player (not root) sees it.
TEST_F(PorteeDossier, refuse_ce_qu_un_autre_utilisateur_possede_ou_peut_remplacer) {
  constexpr auto tous = fs::perms::all;
  // World-writable with the sticky bit set, as /tmp is.
  const auto collant = fs::perms::all | fs::perms::sticky_bit;
  struct Cas {
    const char* nom;
    std::function<void(const fs::path& parent)> disposer;  // parent and Vornal exist, root's
    const char* prive;     // expected for Portee::prive: "" when fine, else the part at fault
    const char* proposee;  // the same for Portee::proposee
  };
  const Cas cas[] = {
      {"tout_au_joueur",
       [](const fs::path& p) {
         donner(p, uid_joueur, fs::perms(0755));
         donner(p / "Vornal", uid_joueur, fs::perms(0700));
       },
       "", ""},
      {"sous_un_dossier_collant_ouvert_a_tous",
       [&](const fs::path& p) {
         fs::permissions(p, collant);
         donner(p / "Vornal", uid_joueur, fs::perms(0700));
       },
       "", ""},
      {"a_prendre_dans_un_dossier_collant_ouvert_a_tous",
       [&](const fs::path& p) {
         // A missing Vornal under a folder anyone can write to is fine for the private scope, but
         // the proposed scope refuses the parent.
         fs::permissions(p, collant);
         fs::remove(p / "Vornal");
       },
       "", "écrire parent"},
      {"a_un_autre_sous_un_dossier_collant",
       [&](const fs::path& p) {
         fs::permissions(p, collant);
         donner(p / "Vornal", uid_voisin, tous);
       },
       "à autrui parent/Vornal", "à autrui parent/Vornal"},
      {"sous_un_dossier_ouvert_non_collant",
       [&](const fs::path& p) {
         fs::permissions(p, tous);
         donner(p / "Vornal", uid_joueur, fs::perms(0700));
       },
       "écrire parent", "écrire parent"},
      {"sous_un_dossier_a_un_autre",
       [](const fs::path& p) {
         donner(p, uid_voisin, fs::perms(0755));
         donner(p / "Vornal", uid_joueur, fs::perms(0700));
       },
       "à autrui parent", "à autrui parent"},
      {"ouvert_au_groupe_d_autres",
       [](const fs::path& p) {
         donner(p, uid_joueur, fs::perms(0755));
         donner(p / "Vornal", uid_joueur, fs::perms(0770));
       },
       "écrire parent/Vornal", "écrire parent/Vornal"},
      {"a_root_mais_pas_au_joueur",
       [](const fs::path& p) { donner(p, uid_joueur, fs::perms(0755)); }, "", ""},
      {"pas_encore_cree",
       [](const fs::path& p) {
         donner(p, uid_joueur, fs::perms(0755));
         fs::remove(p / "Vornal");
       },
       "", ""},
      {"lien_vers_un_dossier_sous_celui_d_un_autre",
       [](const fs::path& p) {
         const fs::path ailleurs = p.parent_path() / "ailleurs";
         fs::create_directories(ailleurs / "cible");
         donner(ailleurs, uid_voisin, fs::perms(0755));
         donner(ailleurs / "cible", uid_joueur, fs::perms(0700));
         donner(p, uid_joueur, fs::perms(0755));
         fs::remove(p / "Vornal");
         // The link's target is what gets checked, so the fault named is the other user's folder
         // on the way to it.
         fs::create_directory_symlink(ailleurs / "cible", p / "Vornal");
       },
       "à autrui ailleurs", "à autrui ailleurs"},
  };
  // "à autrui X": <cas>/X belongs to another user; "écrire X": others may write it.
  const auto attendu = [](const fs::path& base, std::string_view code) -> std::string {
    if (code.empty()) return "ok";
    if (code.starts_with("à autrui "))
      return (base / code.substr(std::string_view("à autrui ").size())).string() +
             " appartient à un autre utilisateur";
    return "d'autres utilisateurs peuvent écrire dans " +
           (base / code.substr(std::string_view("écrire ").size())).string();
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const fs::path base = racine / c.nom;
    const fs::path parent = base / "parent";
    fs::create_directories(parent / "Vornal");
    c.disposer(parent);
    const fs::path dossier = parent / "Vornal";
    // Both scopes are checked in one run as the player, giving one line per scope, either "ok" or
    // the error text.
    const auto vu = test::en_tant_que(uid_joueur, [&dossier] {
      std::string texte;
      for (const Portee portee : {Portee::prive, Portee::proposee}) {
        const auto r = plateforme::verifier_portee(dossier, portee);
        texte += (r ? std::string("ok") : r.error().texte) + "\n";
      }
      return texte;
    });
    // If the test cannot switch to the player, it is skipped rather than failed.
    if (!vu) GTEST_SKIP() << vu.error().texte;
    EXPECT_EQ(*vu, attendu(base, c.prive) + "\n" + attendu(base, c.proposee) + "\n");
  }
}

// Under umask 002 a user's folders are group-writable, by a group of his
// own name that holds no one else: nothing to refuse.
TEST_F(PorteeDossier, un_groupe_a_soi_seul_n_ouvre_le_dossier_a_personne) {
  const auto compte = plateforme::compte_systeme();
  ASSERT_TRUE(compte);
  const group* groupe = ::getgrgid(compte->gid);
  // The test only applies when the group has the account's name and lists no member besides.
  if (!groupe || compte->nom != groupe->gr_name || (groupe->gr_mem && *groupe->gr_mem))
    GTEST_SKIP() << "the group of " << compte->nom << " is not his alone";
  const fs::path dossier = racine / "umask_002" / "Vornal";
  fs::create_directories(dossier);
  for (const fs::path& d : {dossier.parent_path(), dossier}) {
    // Group-writable by that private group, as a umask of 002 leaves folders.
    ASSERT_EQ(::chown(d.c_str(), compte->uid, compte->gid), 0);
    fs::permissions(d, fs::perms(0770));
  }
  EXPECT_TRUE(plateforme::verifier_portee(dossier, Portee::prive));
  EXPECT_TRUE(plateforme::verifier_portee(dossier, Portee::proposee));
}

TEST_F(PorteeDossier, cree_le_dossier_et_ses_parents_pour_le_joueur_seul) {
  const fs::path a_lui = racine / "chez_lui";
  fs::create_directories(a_lui);
  donner(a_lui, uid_joueur, fs::perms(0755));
  const fs::path dossier = a_lui / ".config" / "Vornal";
  // A umask of 0 makes sure the 0700 comes from creer_dossier_prive and not from the umask; the
  // old umask is put back afterwards.
  const mode_t avant = ::umask(0);
  const auto vu = test::en_tant_que(uid_joueur, [&dossier] {
    const auto r = plateforme::creer_dossier_prive(dossier);
    return r ? std::string("ok") : r.error().texte;
  });
  ::umask(avant);
  if (!vu) GTEST_SKIP() << vu.error().texte;
  EXPECT_EQ(*vu, "ok");
  // Both missing levels, ".config" and "Vornal", must have been made private to the player.
  for (const fs::path& d : {dossier.parent_path(), dossier}) {
    struct stat infos {};
    ASSERT_EQ(::stat(d.c_str(), &infos), 0) << d;
    EXPECT_EQ(infos.st_mode & 07777, 0700u) << d;
    EXPECT_EQ(infos.st_uid, uid_joueur) << d;
  }
  // A file in its place is no folder; a folder that cannot be made says why.
  test::ecrire_fichier(racine / "fichier" / "Vornal", "x");
  // A file at the folder's name is reported by path; a path below a file fails in the system with
  // ENOTDIR, and its text is passed on as it is.
  EXPECT_EQ(plateforme::creer_dossier_prive(racine / "fichier" / "Vornal").error().texte,
            (racine / "fichier" / "Vornal").string() + " n'est pas un dossier");
  EXPECT_EQ(plateforme::creer_dossier_prive(racine / "fichier" / "Vornal" / "x").error().texte,
            "Not a directory (os error 20)");
}

}  // namespace
}  // namespace vornal
