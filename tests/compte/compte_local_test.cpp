/*
 * Tests the on-disk account file. A written account reads back with an exact JSON layout, and
 * clearing it removes the file. Malformed or ill-typed contents read as no account, and a failed
 * write leaves the previous file intact. Every file the launcher puts in the data folder is
 * readable by its owner only. Each test runs in the BacASable fixture, and fichier() builds the
 * path under its config folder.
 */
#include "compte/compte_local.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "base/fichiers_texte.hpp"
#include "lanceur/journal.hpp"
#include "lanceur/reglages.hpp"
#include "outils/autre_utilisateur.hpp"
#include "outils/bac_a_sable.hpp"
#include "outils/limite_taille.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;
using test::ecrire_fichier;
using test::lire_fichier;

class CompteLocal : public test::BacASable {
 protected:
  // The file that ecrire_compte_local and lire_compte_local are expected to meet at; the tests
  // compare its bytes directly.
  fs::path fichier() const { return config / "Vornal" / "compte.json"; }
};

TEST_F(CompteLocal, ecrit_la_disposition_exacte_et_la_relit) {
  // The Vornal folder does not exist yet, so the first write has to create it.
  ASSERT_FALSE(fs::exists(config / "Vornal"));
  // A negative id and a pseudo with quotes check that the id keeps its sign and that the quotes
  // are backslash-escaped in the file.
  const Compte compte{-7, "Alix \"A\"", "alix@exemple.fr", "testeur"};
  ecrire_compte_local(compte);
  // The layout is pinned byte for byte: two-space indent, keys in the order id, pseudo, email,
  // role, and no trailing newline.
  EXPECT_EQ(
      lire_fichier(fichier()),
      "{\n  \"id\": -7,\n  \"pseudo\": \"Alix \\\"A\\\"\",\n  \"email\": \"alix@exemple.fr\",\n"
      "  \"role\": \"testeur\"\n}");
  const auto relu = lire_compte_local();
  ASSERT_TRUE(relu);
  EXPECT_EQ(relu->id, -7);
  EXPECT_EQ(relu->pseudo, "Alix \"A\"");
  EXPECT_EQ(relu->role, "testeur");

  // Writing nullopt removes the file, after which reading yields no account.
  ecrire_compte_local(std::nullopt);
  EXPECT_FALSE(fs::exists(fichier()));
  EXPECT_FALSE(lire_compte_local());
  ecrire_compte_local(std::nullopt);  // already gone: nothing to report
}

TEST_F(CompteLocal, refuse_tout_ce_qui_n_est_pas_un_compte) {
  struct Cas {
    const char* contenu;
    bool valide;
  };
  // Each row pairs file content with whether it must read as an account. Trailing whitespace and
  // unknown keys, even repeated ones, are accepted. Refused are trailing text, a second value, a
  // repeated pseudo, a fractional or string id, and an id one past the int64 maximum. A missing
  // id, a null email and an empty file are refused too.
  const Cas cas[] = {
      {R"({"id":1,"pseudo":"A","email":"e","role":"r"})", true},
      {"{\"id\":1,\"pseudo\":\"A\"}\n \t", true},
      {R"({"id":1,"pseudo":"A","inconnu":[1,2],"inconnu":3})", true},
      {R"({"id":1,"pseudo":"A"} x)", false},
      {R"({"id":1,"pseudo":"A"}{})", false},
      {R"({"id":1,"pseudo":"A","pseudo":"B"})", false},
      {R"({"id":1.5,"pseudo":"A"})", false},
      {R"({"id":"1","pseudo":"A"})", false},
      {R"({"id":9223372036854775808,"pseudo":"A"})", false},
      {R"({"pseudo":"A"})", false},
      {R"({"id":1,"pseudo":"A","email":null})", false},
      {"", false},
  };
  // The same file is overwritten for each case; the streamed content names the case that failed.
  for (const auto& c : cas) {
    ecrire_fichier(fichier(), c.contenu);
    EXPECT_EQ(lire_compte_local().has_value(), c.valide) << c.contenu;
  }
  // Email and role may be missing, and then read as empty strings.
  ecrire_fichier(fichier(), R"({"id":3,"pseudo":"A"})");
  const auto sans_email = lire_compte_local();
  ASSERT_TRUE(sans_email);
  EXPECT_EQ(sans_email->email, "");
  EXPECT_EQ(sans_email->role, "");
}

// On a full disk the account stays as it was, and with it offline play.
TEST_F(CompteLocal, une_ecriture_qui_echoue_garde_le_compte_precedent) {
  ecrire_compte_local(Compte{7, "Alix", "alix@exemple.fr", ""});
  const std::string avant = lire_fichier(fichier());
  {
    // Every write past 10 bytes fails, as on a full disk.
    const test::LimiteTailleFichiers limite(10);
    // This write fails under the size limit; the check after the block shows the file keeps its
    // earlier bytes, not a partial new version.
    ecrire_compte_local(Compte{8, "Bea", "bea@exemple.fr", ""});
  }
  EXPECT_EQ(lire_fichier(fichier()), avant);
  const auto relu = lire_compte_local();
  ASSERT_TRUE(relu);
  EXPECT_EQ(relu->pseudo, "Alix");
}

// The player's e-mail, settings and log are his alone: another local user
// reads none of them, though he may pass through the player's home.
TEST_F(CompteLocal, les_fichiers_du_dossier_de_donnees_ne_sont_qu_au_joueur) {
  // The sandbox root lets others traverse but not list or read, so the later read as another user
  // reaches the files and can fail only on their own modes.
  fs::permissions(racine, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path dossier = config / "Vornal";
  // With umask 022, files would default to 0644 and folders to 0755, so the 0600 and 0700 checks
  // show the launcher sets the modes itself.
  const mode_t umask_avant = ::umask(022);
  ecrire_compte_local(Compte{7, "Alix", "alix@exemple.fr", ""});
  // A log an older launcher left readable by all.
  ecrire_fichier(dossier / "journal.txt", "[1] lanceur 0.1.4 demarre\n");
  // Made world-readable on purpose, so the check shows that logging narrows an existing journal's
  // mode, not just a new file's.
  fs::permissions(dossier / "journal.txt", fs::perms(0644));
  (void)enregistrer_reglages({"/jeux", 1, std::nullopt});
  journaliser("compte : connecte (Alix)");
  ::umask(umask_avant);

  const auto mode = [](const fs::path& p) {
    struct stat infos {};
    // Keeps the permission bits only; 07777 marks a failed stat, which no expected mode equals.
    return ::stat(p.c_str(), &infos) == 0 ? infos.st_mode & 07777 : 07777u;
  };
  EXPECT_EQ(mode(dossier), 0700u) << "made by the launcher";
  const std::vector<fs::path> prives = {dossier / "compte.json", dossier / "reglages.json",
                                        dossier / "journal.txt"};
  for (const fs::path& f : prives) EXPECT_EQ(mode(f), 0600u) << f;

  // Tries to read each private file as another local user, recording "lu" or "refuse" for each in
  // order.
  const auto lus = test::en_tant_que(test::uid_voisin, [&prives] {
    std::string vu;
    for (const fs::path& f : prives) vu += lire_tout(f) ? "lu " : "refuse ";
    return vu;
  });
  // Skipped, with the helper's reason, when running as the other user is not possible here.
  if (!lus) GTEST_SKIP() << lus.error().texte;
  EXPECT_EQ(*lus, "refuse refuse refuse ");
}

}  // namespace
}  // namespace vornal
