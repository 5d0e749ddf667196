/*
 * Tests the local install record under lanceur/etat.json: build, patch, one Indexe (size,
 * modification time in ms, SHA-256 text) per file, and a ListeChemins. lire_etat_local never
 * fails: a missing, malformed or unusual file gives EtatLocal{}, and lines of etat.ajouts are
 * applied over it in order. ecrire_etat_local writes through etat.json.tmp and a rename, then
 * removes etat.ajouts. ajouter_etat_local appends lines to etat.ajouts and returns the bytes
 * written.
 */
#include "maj/etat_local.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "json/ecriture.hpp"
#include "outils/bac_a_sable.hpp"
#include "outils/limite_taille.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;
using test::ecrire_fichier;
using test::lire_fichier;

class EtatLocal_ : public test::BacASable {
 protected:
  // Every test keeps the game folder under racine/jeu, so the sandbox removes it.
  fs::path dossier() { return racine / "jeu"; }
  fs::path fichier() { return dossier() / "lanceur" / "etat.json"; }
};

TEST_F(EtatLocal_, absent_donne_l_etat_vide) {
  // A missing folder and a missing file both give the empty record.
  EXPECT_EQ(lire_etat_local(dossier()), EtatLocal{});
  fs::create_directories(dossier() / "lanceur");
  EXPECT_EQ(lire_etat_local(dossier()), EtatLocal{});
}

struct CasEtat {
  const char* nom;
  std::string contenu;
  std::uint32_t build;  // 0: the empty record
  std::string patch;
};

void PrintTo(const CasEtat& cas, std::ostream* sortie) { *sortie << cas.nom; }

// Each row of the table below writes its text as etat.json and checks what is read back.
class EtatLu : public EtatLocal_, public ::testing::WithParamInterface<CasEtat> {};

TEST_P(EtatLu, lit_ou_donne_l_etat_vide) {
  ecrire_fichier(fichier(), GetParam().contenu);
  const EtatLocal etat = lire_etat_local(dossier());
  EXPECT_EQ(etat.build, GetParam().build);
  EXPECT_EQ(etat.patch, GetParam().patch);
  // A refused text must give the whole empty record, not a partly filled one.
  if (GetParam().build == 0) {
    EXPECT_EQ(etat, EtatLocal{});
  }
}

const std::string entree = R"("jeu/a":{"taille":1,"modif":2,"sha256":"x"})";

// Both the object form and an array form [build, patch, files, paths] are read. A file entry may
// be an object or an array of size, modification time and hash. A duplicate key, text after the
// value, a build beyond 32 bits, a negative or fractional build, a missing field and a fifth array
// item all refuse the whole file, while trailing blanks and unknown keys do not.
INSTANTIATE_TEST_SUITE_P(
    Table, EtatLu,
    ::testing::Values(
        CasEtat{"build_seul", R"({"build":7})", 7, ""},
        CasEtat{"lettre_apres", R"({"build":7} x)", 0, ""},
        CasEtat{"blancs_apres", "{\"build\":7}  \r\n\n", 7, ""},
        CasEtat{"sans_build", R"({"patch":"p"})", 0, ""},
        CasEtat{"build_deux_fois", R"({"build":7,"build":7})", 0, ""},
        CasEtat{"build_trop_grand", R"({"build":4294967296})", 0, ""},
        CasEtat{"build_negatif", R"({"build":-7})", 0, ""},
        CasEtat{"build_fraction", R"({"build":7.5})", 0, ""},
        CasEtat{"entree_sans_modif",
                R"({"build":7,"fichiers":{"jeu/a":{"taille":1,"sha256":"x"}}})", 0, ""},
        CasEtat{"entree_complete", R"({"build":7,"patch":"1.2","fichiers":{)" + entree + "}}", 7,
                "1.2"},
        CasEtat{"entree_en_tableau", R"({"build":7,"fichiers":{"jeu/a":[1,2,"x"]}})", 7, ""},
        CasEtat{"entree_tableau_court", R"({"build":7,"fichiers":{"jeu/a":[1,2]}})", 0, ""},
        CasEtat{"forme_tableau", R"([7,"b",{},[]])", 7, "b"}, CasEtat{"tableau_un", "[7]", 7, ""},
        CasEtat{"tableau_cinq", R"([7,"b",{},[],1])", 0, ""},
        CasEtat{"cle_inconnue", R"({"autre":[{"x":null}],"build":7})", 7, ""}),
    [](const auto& info) { return std::string(info.param.nom); });

TEST_F(EtatLocal_, ecrit_un_objet_compact_et_le_relit_a_l_identique) {
  EtatLocal etat{12, "1.2", {{"jeu/a", {5, 1234, std::string(64, 'a')}}}, {"jeu/a", "jeu/é"}};
  ASSERT_TRUE(ecrire_etat_local(dossier(), etat));
  EXPECT_EQ(lire_fichier(fichier()),
            R"({"build":12,"patch":"1.2","fichiers":{"jeu/a":{"taille":5,"modif":1234,)"
            R"("sha256":")" +
                std::string(64, 'a') + R"("}},"chemins":["jeu/a","jeu/é"]})");
  EXPECT_FALSE(fs::exists(fichier().string() + ".tmp"));

  // Fifty more entries must survive a write and a read unchanged.
  for (int i = 0; i < 50; ++i)
    etat.fichiers["jeu/f" + std::to_string(i)] = {std::uint64_t(i), 9, "d"};
  ASSERT_TRUE(ecrire_etat_local(dossier(), etat));
  EXPECT_EQ(lire_etat_local(dossier()), etat);
}

// A record's hashes are kept compact; what is written back is what was read,
// a text that is no hash included (it proves nothing).
TEST_F(EtatLocal_, garde_les_empreintes_telles_qu_ecrites) {
  const std::string hex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  std::string majuscules = hex;
  for (char& c : majuscules) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Texts that are not hashes are included on purpose: empty, too short, too long, uppercase, a
  // letter outside hex, and quotes and backslashes that need escaping.
  const std::string textes[] = {hex,
                                "",
                                "x",
                                std::string(32, 'z'),
                                "guillemet \" et barre \\ é",
                                std::string(33, 'z'),
                                majuscules,
                                hex.substr(1) + "g",
                                hex + "0"};
  for (const std::string& texte : textes) {
    SCOPED_TRACE(texte);
    const std::string entree = R"({"build":7,"fichiers":{"jeu/a":{"taille":1,"modif":2,"sha256":)" +
                               json::chaine_json(texte) + "}}}";
    ecrire_fichier(fichier(), entree);
    const EtatLocal lu = lire_etat_local(dossier());
    ASSERT_EQ(lu.build, 7u);
    EXPECT_EQ(lu.fichiers.at("jeu/a").sha256.texte(), texte);
    // Only the exact lowercase text equals hex: the uppercase form compares unequal.
    EXPECT_EQ(lu.fichiers.at("jeu/a").sha256 == hex, texte == hex);
    ASSERT_TRUE(ecrire_etat_local(dossier(), lu));
    EXPECT_EQ(lire_etat_local(dossier()), lu);
    // The write puts back the text exactly as read, escaped by json::chaine_json, with an empty
    // patch and an empty paths list.
    EXPECT_EQ(lire_fichier(fichier()),
              R"({"build":7,"patch":"","fichiers":{"jeu/a":{"taille":1,"modif":2,"sha256":)" +
                  json::chaine_json(texte) + R"(}},"chemins":[]})");
  }
}

// The paths share one text: each one still comes back on its own, empty
// ones and neighbours that would join into another path included.
// Entries added after the record read over it in order, whatever the record
// holds; a damaged line or one a stop cut short costs only its own entry, and
// writing the record whole drops the lines it now holds.
TEST_F(EtatLocal_, les_ajouts_se_lisent_par_dessus_le_releve_jusqu_a_sa_reecriture) {
  const std::string a = std::string(64, 'a'), b = std::string(64, 'b'), c = std::string(64, 'c');
  const fs::path ajouts = dossier() / "lanceur" / "etat.ajouts";
  EtatLocal base;
  base.build = 3;
  base.fichiers["jeu/ancien"] = {1, 1, a};
  base.fichiers["jeu/change"] = {2, 2, a};
  // Each appended line is one JSON object ending in a newline. The quotes in the second path test
  // the escaping.
  const std::string ligne_b =
      R"({"chemin":"jeu/change","taille":5,"modif":6,"sha256":")" + b + "\"}\n";
  const std::string ligne_c =
      R"({"chemin":"jeu/nouveau \"x\"","taille":7,"modif":8,"sha256":")" + c + "\"}\n";
  const struct {
    const char* nom;
    bool releve;  // etat.json written first
    std::string lignes;
    std::map<std::string, Indexe> attendus;
  } cas[] = {
      {"sur_le_releve",
       true,
       ligne_b + ligne_c,
       {{"jeu/ancien", {1, 1, a}}, {"jeu/change", {5, 6, b}}, {"jeu/nouveau \"x\"", {7, 8, c}}}},
      {"sans_releve",
       false,
       ligne_b + ligne_c,
       {{"jeu/change", {5, 6, b}}, {"jeu/nouveau \"x\"", {7, 8, c}}}},
      {"la_derniere_gagne",
       true,
       ligne_b + R"({"chemin":"jeu/change","taille":9,"modif":9,"sha256":")" + c + "\"}\n",
       {{"jeu/ancien", {1, 1, a}}, {"jeu/change", {9, 9, c}}}},
      {"ligne_abimee",
       true,
       "{\"chemin\":\"jeu/change\",\"taille\":\n" + ligne_c,
       {{"jeu/ancien", {1, 1, a}}, {"jeu/change", {2, 2, a}}, {"jeu/nouveau \"x\"", {7, 8, c}}}},
      {"coupee_par_un_arret",
       true,
       ligne_b + ligne_c.substr(0, ligne_c.size() - 1),
       {{"jeu/ancien", {1, 1, a}}, {"jeu/change", {5, 6, b}}}},
      {"vide", true, "", {{"jeu/ancien", {1, 1, a}}, {"jeu/change", {2, 2, a}}}},
  };
  // Each case starts from a removed folder, with or without a base record, then writes the lines
  // as etat.ajouts.
  for (const auto& [nom, releve, lignes, attendus] : cas) {
    SCOPED_TRACE(nom);
    fs::remove_all(dossier());
    if (releve) {
      ASSERT_TRUE(ecrire_etat_local(dossier(), base));
    }
    ecrire_fichier(ajouts, lignes);
    const EtatLocal lu = lire_etat_local(dossier());
    // Appended lines carry no build, so without a record the build stays 0.
    EXPECT_EQ(lu.build, releve ? 3u : 0u);
    // Copied into an ordered map, so the comparison does not depend on the order the container
    // holds its entries in.
    const std::map<std::string, Indexe> vus(lu.fichiers.begin(), lu.fichiers.end());
    EXPECT_EQ(vus, attendus);
    ASSERT_TRUE(ecrire_etat_local(dossier(), lu));
    // A whole write absorbs the appended lines and removes their file.
    EXPECT_FALSE(fs::exists(ajouts));
    EXPECT_EQ(lire_etat_local(dossier()), lu);
  }
}

// What ajouter_etat_local writes is what the reading takes, entry after entry.
TEST_F(EtatLocal_, ajouter_puis_relire_rend_les_entrees) {
  EtatLocal base;
  base.build = 4;
  base.fichiers["jeu/a"] = {1, 2, std::string(64, 'a')};
  ASSERT_TRUE(ecrire_etat_local(dossier(), base));
  // A path with an accented letter, a newline and quotes, to show that line-based appending still
  // brings it back as one entry.
  const std::string chemin = "jeu/é\n\"b\"";
  const std::vector<std::pair<std::string_view, Indexe>> premiers{
      {chemin, {3, 4, std::string(64, 'b')}}, {"jeu/a", {5, 6, "pas une empreinte"}}};
  const std::vector<std::pair<std::string_view, Indexe>> suivants{
      {"jeu/c", {7, 8, std::string(64, 'c')}}};
  const auto ecrits = ajouter_etat_local(dossier(), premiers);
  ASSERT_TRUE(ecrits.has_value()) << ecrits.error().texte;
  // The return value is the bytes appended. The earlier full write left no etat.ajouts, so it
  // equals the file's size.
  EXPECT_EQ(*ecrits, fs::file_size(dossier() / "lanceur" / "etat.ajouts"));
  ASSERT_TRUE(ajouter_etat_local(dossier(), suivants));
  EXPECT_TRUE(ajouts_en_attente(dossier()));
  EtatLocal attendu = base;
  attendu.fichiers[chemin] = premiers[0].second;
  attendu.fichiers["jeu/a"] = premiers[1].second;
  attendu.fichiers["jeu/c"] = suivants[0].second;
  // Appended entries replace the record's entry for jeu/a and add the two new paths.
  EXPECT_EQ(lire_etat_local(dossier()), attendu);
  ASSERT_TRUE(ecrire_etat_local(dossier(), attendu));
  EXPECT_FALSE(ajouts_en_attente(dossier()));
}

TEST(ListeChemins, rend_chaque_chemin_tel_qu_ajoute) {
  ListeChemins liste{"jeu/a", "", "jeu/\xc3\xa9"};
  liste.push_back("jeu/b");
  EXPECT_EQ(std::vector<std::string>(liste.begin(), liste.end()),
            (std::vector<std::string>{"jeu/a", "", "jeu/\xc3\xa9", "jeu/b"}));
  EXPECT_EQ(liste[2], "jeu/\xc3\xa9");
  // The paths share one text, yet boundaries are kept: "ab" is not "a" then "b", and empty paths
  // still count.
  EXPECT_NE(ListeChemins({"ab"}), ListeChemins({"a", "b"}));
  EXPECT_NE(ListeChemins({""}), ListeChemins({"", ""}));
  EXPECT_NE(ListeChemins{}, ListeChemins({""}));
  liste.clear();
  EXPECT_TRUE(liste.empty());
  EXPECT_EQ(liste, ListeChemins{});
}

// Holds the paths as a plain vector of strings, so its reading can be compared with
// ListeChemins's.
struct CheminsEnTableau {
  std::uint32_t build = 0;
  std::vector<std::string> chemins;
};

}  // namespace
}  // namespace vornal

template <>
struct vornal::json::Description<vornal::CheminsEnTableau> {
  // The same name as the real type, so that error texts naming the type match word for word.
  static constexpr std::string_view nom = "EtatLocal";
  static constexpr auto champs =
      std::tuple{requis("build", &vornal::CheminsEnTableau::build),
                 facultatif("chemins", &vornal::CheminsEnTableau::chemins)};
};

namespace vornal {
namespace {

// The record's paths read as any array of strings does: the same values, the
// same refusals with the same texts.
TEST(ListeChemins, se_lit_comme_un_tableau_de_chaines) {
  // Valid lists, then wrong types, nested values, null, a duplicate key, an overflowing number, a
  // trailing comma and trailing text.
  for (const std::string chemins :
       {R"([])", R"(["a","b"])", R"(["a\u00e9\"x",""])", R"([1])", R"({"a":"b"})", R"("a")",
        R"([["a"]])", R"(["a",{}])", R"([null])", R"(["a"],"chemins":[])", R"([1e400])",
        R"(["a",])", R"(["a"] )"}) {
    SCOPED_TRACE(chemins);
    const std::string texte = R"({"build":1,"chemins":)" + chemins + "}";
    const auto liste = json::lire_document<EtatLocal>(texte);
    const auto tableau = json::lire_document<CheminsEnTableau>(texte);
    ASSERT_EQ(liste.has_value(), tableau.has_value());
    if (tableau) {
      EXPECT_EQ(liste->chemins, tableau->chemins);
    } else {
      EXPECT_EQ(liste.error().texte, tableau.error().texte);
    }
  }
}

TEST_F(EtatLocal_, dit_pourquoi_l_ecriture_echoue) {
  ecrire_fichier(racine / "fichier", "x");
  const auto r = ecrire_etat_local(racine / "fichier", EtatLocal{1, "", {}, {}});
  ASSERT_FALSE(r);
  // The folder is an ordinary file, so the error is ENOTDIR, with its system message and number.
  EXPECT_EQ(r.error().texte, "Not a directory (os error 20)");

  // etat.json held by a non-empty folder: the rename fails and the new record
  // waits in the temporary file.
  fs::create_directories(fichier() / "occupe");
  const auto bloque = ecrire_etat_local(dossier(), EtatLocal{3, "", {}, {}});
  ASSERT_FALSE(bloque);
  EXPECT_NE(bloque.error().texte.find("(os error "), std::string::npos);
  // The new record stays in etat.json.tmp, while etat.json is left as it was.
  EXPECT_EQ(lire_fichier(fichier().string() + ".tmp"),
            R"({"build":3,"patch":"","fichiers":{},"chemins":[]})");
}

TEST_F(EtatLocal_, une_ecriture_qui_echoue_laisse_l_ancien_etat) {
  const EtatLocal ancien{3, "p3", {{"jeu/a", Indexe{1, 2, std::string(64, 'a')}}}, {"jeu/a"}};
  ASSERT_TRUE(ecrire_etat_local(dossier(), ancien));
  // Every write past 10 bytes fails, as on a full disk: the record must not
  // be replaced by the short temporary file.
  const auto r = [&] {
    // The limit is scoped inside the lambda, so it is lifted before the checks below read the
    // files.
    const test::LimiteTailleFichiers limite(10);
    return ecrire_etat_local(dossier(), EtatLocal{4, "p4", {}, {}});
  }();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().texte, texte_erreur_systeme(std::make_error_code(std::errc::file_too_large)));
  // etat.json is still the old regular file and was not replaced by the short temporary one.
  EXPECT_EQ(fs::symlink_status(fichier()).type(), fs::file_type::regular);
  EXPECT_EQ(lire_etat_local(dossier()), ancien);
}

TEST_F(EtatLocal_, un_etat_qui_n_est_pas_un_fichier_ordinaire_est_l_etat_vide) {
  // A device reads without end and a pipe waits for a writer: neither is read.
  fs::create_directories(dossier() / "lanceur");
  fs::create_symlink("/dev/zero", fichier());
  EXPECT_EQ(lire_etat_local(dossier()), EtatLocal{});
  fs::remove(fichier());
  // A FIFO in the record's place must not block the read.
  ASSERT_EQ(::mkfifo(fichier().c_str(), 0600), 0);
  EXPECT_EQ(lire_etat_local(dossier()), EtatLocal{});
}

TEST_F(EtatLocal_, convertit_la_date_de_modification_en_millisecondes) {
  const fs::path f = racine / "f";
  ecrire_fichier(f, "x");
  const auto fixer = [&](time_t s, long ns) {
    const timespec temps[2] = {{s, ns}, {s, ns}};
    ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), temps, 0), 0);
  };
  // 1 s plus 234.5 ms gives 1234: the sub-millisecond part is dropped, not rounded.
  fixer(1, 234'500'000);
  EXPECT_EQ(modif_fichier(f), 1234u);
  // A time before the epoch gives 0.
  fixer(-10, 0);
  EXPECT_EQ(modif_fichier(f), 0u);
  // 999 999 999 ns adds 999 ms, not 1000, which again shows truncation.
  fixer(1'767'225'600, 999'999'999);
  EXPECT_EQ(modif_fichier(f), 1'767'225'600'999u);
  // A missing file gives 0 rather than an error.
  EXPECT_EQ(modif_fichier(racine / "absent"), 0u);
}

}  // namespace
}  // namespace vornal
