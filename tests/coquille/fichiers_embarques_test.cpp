/*
 * Checks the file table compiled into the program against the ui folder of the sources. Each
 * regular file there must be readable under its relative path with a leading "/", must give the
 * same bytes, and must be stored in a form that differs from those bytes. The table must hold
 * exactly as many entries as there are files. Other tests check that near-miss paths find nothing,
 * that a small table built by hand answers lookups, and that the content type comes from the
 * path's extension.
 */
#include "coquille/fichiers_embarques.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "outils/bac_a_sable.hpp"

namespace vornal::coquille {
namespace {

namespace fs = std::filesystem;

// Root of the table's keys: a file at ui/assets/logo.png is looked up as "/assets/logo.png".
fs::path dossier_ui() { return fs::path(VORNAL_SOURCES) / "ui"; }

TEST(FichiersEmbarques, chaque_fichier_de_ui_se_retrouve_a_l_identique_par_son_chemin) {
  const auto table = FichiersEmbarques::du_programme();
  std::size_t n = 0;
  for (const auto& entree : fs::recursive_directory_iterator(dossier_ui())) {
    if (!entree.is_regular_file()) continue;
    ++n;
    // generic_string gives '/' separators on every platform, so the keys match the table's form.
    const auto cle = "/" + fs::relative(entree.path(), dossier_ui()).generic_string();
    const auto contenu = table.lire(cle);
    ASSERT_TRUE(contenu) << cle;
    EXPECT_EQ(*contenu, test::lire_fichier(entree.path())) << cle;
    // Stored compressed, not as is.
    EXPECT_NE(std::string_view(reinterpret_cast<const char*>(table.trouver(cle)->compresse.data()),
                               table.trouver(cle)->compresse.size()),
              *contenu);
  }
  // Every file was found above, so an equal count leaves no room for extra entries in the table.
  EXPECT_EQ(table.taille(), n);
}

TEST(FichiersEmbarques, un_chemin_absent_ou_presque_juste_ne_donne_rien) {
  const auto table = FichiersEmbarques::du_programme();
  // Lookup is exact: no trimming, no case folding, no collapsing of "//" or "..", and no
  // trailing-slash tolerance.
  for (const char* chemin : {"", "/", "index.html", "/index.htm", "/index.html ", "/INDEX.html",
                             "//index.html", "/../index.html", "/index.html/", "/inconnu.js"}) {
    EXPECT_FALSE(table.lire(chemin)) << chemin;
  }
}

TEST(FichiersEmbarques, une_table_faite_a_la_main_trouve_ses_entrees_et_refuse_le_reste) {
  // Two slots, each key alone in its bucket's displaced slot.
  static const unsigned char vide[] = {0x3b};  // Brotli for ""
  std::array<FichierEmbarque, 2> fichiers{};
  std::array<std::uint32_t, 2> deplacements{};
  const std::string_view a = "/a.css", b = "/b.js";
  // Find seeds that place a and b in distinct slots, as the generator does.
  std::uint32_t sa = hachage(a, 0) % 2, sb = hachage(b, 0) % 2;
  std::uint32_t graine = 1;
  // If both keys share a bucket, they also share that bucket's seed, so the seed must send them to
  // different slots.
  if (sa == sb) {
    while (hachage(a, graine) % 2 == hachage(b, graine) % 2) ++graine;
    deplacements[sa] = graine;
  } else {
    deplacements[sa] = deplacements[sb] = 1;
  }
  // Each entry goes to the slot picked by hashing its key with its bucket's displacement.
  fichiers[hachage(a, deplacements[sa]) % 2] = {a, vide, 0};
  fichiers[hachage(b, deplacements[sb]) % 2] = {b, vide, 0};
  const FichiersEmbarques table(fichiers, deplacements);
  EXPECT_EQ(table.lire(a), "");
  EXPECT_EQ(table.lire(b), "");
  // With both slots filled, "/c.png" lands on one of them, so this refusal needs the stored path
  // to be compared and not just the slot.
  EXPECT_FALSE(table.lire("/c.png"));
  // A recorded size that the bytes do not give is refused.
  fichiers[hachage(a, deplacements[sa]) % 2].taille = 3;
  EXPECT_FALSE(table.lire(a));
}

TEST(FichiersEmbarques, le_type_de_contenu_suit_l_extension) {
  const std::pair<const char*, const char*> cas[] = {
      {"/index.html", "text/html"},
      {"/app.js", "text/javascript"},
      {"/style.css", "text/css"},
      {"/assets/logo.png", "image/png"},
      {"/assets/fond.jpg", "image/jpeg"},
      {"/assets/fond.mp4", "video/mp4"},
      {"/fonts/Barlow-400-normal-latin.woff2", "font/woff2"},
      {"/LISEZMOI", "application/octet-stream"},
      {"/a.html/b", "application/octet-stream"},
      {"/x.HTML", "application/octet-stream"},
  };
  // Only the final extension counts, in lower case: "/x.HTML" and "/a.html/b" both fall back to
  // application/octet-stream.
  for (const auto& [chemin, type] : cas) EXPECT_EQ(type_contenu(chemin), type) << chemin;
}

}  // namespace
}  // namespace vornal::coquille
