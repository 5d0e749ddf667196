/*
 * Checks that lire_manifeste_json reads a manifest written as a JSON object or as a positional
 * array, at the top level and for each nested record, and skips unknown keys of any shape. Absent
 * optional keys take empty defaults. Missing required keys, repeated known keys, wrong types,
 * nulls where a list or text is due, and numbers that are not plain in-range unsigned integers are
 * refused. Every refusal's text must name the fault and contain "ligne".
 */
#include "maj/manifeste.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "maj/manifeste_signe.hpp"

namespace vornal {
namespace {

const std::string empreinte(64, 'a');

std::string fichier(const std::string& cle_en_plus = "") {
  // Builds one file record; cle_en_plus goes in after the digest and must begin with a comma, so
  // an argument of ,"z":1 gives {"chemin":"jeu/a","taille":3,"sha256":"aa…a","z":1}.
  return R"({"chemin":"jeu/a","taille":3,"sha256":")" + empreinte + "\"" + cle_en_plus + "}";
}

TEST(LireManifesteJson, lit_chaque_champ_et_saute_les_cles_inconnues) {
  // The unknown key "mode" appears twice in the file record, once as text and once as a number;
  // unlike a repeated "build", a repeated unknown key is skipped without complaint.
  const std::string document =
      R"({"format":1,"build":42,"patch":"1.2","publie":"hier","inconnue":[1,{"x":null}],)"
      R"("fichiers":[)" +
      fichier(R"(,"mode":"0755","mode":1)") +
      R"(],"lanceur":{"version":"0.2.0","taille":9,"sha256":")" + empreinte +
      R"("},"notes":[{"build":42,"titre":"T","sections":[{"titre":"S","blocs":[{"points":["p"]}]}]}],)"
      R"("comptes":{"api":"https://comptes.test"}})";
  const auto lu = lire_manifeste_json(document);
  ASSERT_TRUE(lu.has_value()) << lu.error().texte;
  EXPECT_EQ(lu->format, 1u);
  EXPECT_EQ(lu->build, 42u);
  EXPECT_EQ(lu->patch, "1.2");
  EXPECT_EQ(lu->publie, "hier");
  ASSERT_EQ(lu->fichiers.size(), 1u);
  EXPECT_EQ(lu->fichiers[0].chemin, "jeu/a");
  EXPECT_EQ(lu->fichiers[0].taille, 3u);
  EXPECT_EQ(lu->fichiers[0].sha256, empreinte);
  ASSERT_TRUE(lu->lanceur.has_value());
  EXPECT_EQ(lu->lanceur->version, "0.2.0");
  ASSERT_EQ(lu->notes.size(), 1u);
  EXPECT_EQ(lu->notes[0].titre, "T");
  ASSERT_EQ(lu->notes[0].sections.size(), 1u);
  EXPECT_EQ(lu->notes[0].sections[0].blocs.at(0).points, std::vector<std::string>{"p"});
  ASSERT_TRUE(lu->comptes.has_value());
  EXPECT_EQ(lu->comptes->api, "https://comptes.test");
}

TEST(LireManifesteJson, saute_un_nombre_hors_double_sous_une_cle_inconnue) {
  // 1E400 and -1E400 are beyond a double, and the 400-digit run of nines is beyond any integer
  // type; each is tried at the top level and inside a file record. Under the known key taille, the
  // same 1E400 is refused, as the last refusal case shows.
  for (const std::string& extra : std::vector<std::string>{"1E400", "-1E400", std::string(400, '9'),
                                                           R"([1e309,{"y":-9e999}])"}) {
    SCOPED_TRACE(extra);
    const auto lu = lire_manifeste_json(R"({"format":1,"build":7,"x":)" + extra +
                                        R"(,"fichiers":[)" + fichier(R"(,"z":)" + extra) + "]}");
    ASSERT_TRUE(lu.has_value()) << lu.error().texte;
    ASSERT_EQ(lu->fichiers.size(), 1u);
    EXPECT_EQ(lu->fichiers[0].taille, 3u);
  }
}

TEST(LireManifesteJson, donne_les_valeurs_par_defaut_des_cles_absentes) {
  // The object form with the keys absent or null, then the positional form with five and with
  // eight elements; null is accepted only for lanceur and comptes, since the refusal cases show it
  // refused for notes, patch and fichiers.
  for (const char* document :
       {R"({"format":1,"build":7,"fichiers":[]})",
        R"({"format":1,"build":7,"fichiers":[],"lanceur":null,"comptes":null})",
        R"([1,7,"","",[]])", R"([1,7,"","",[],null,[],null])"}) {
    SCOPED_TRACE(document);
    const auto lu = lire_manifeste_json(document);
    ASSERT_TRUE(lu.has_value()) << lu.error().texte;
    EXPECT_EQ(lu->build, 7u);
    EXPECT_EQ(lu->patch, "");
    EXPECT_EQ(lu->publie, "");
    EXPECT_TRUE(lu->fichiers.empty());
    EXPECT_FALSE(lu->lanceur.has_value());
    EXPECT_TRUE(lu->notes.empty());
    EXPECT_FALSE(lu->comptes.has_value());
  }
}

TEST(LireManifesteJson, lit_les_formes_tableau_des_enregistrements) {
  // The file and lanceur records are three-element arrays, and notes mix objects and arrays: [4]
  // fills only build, and a section given as [] has an empty title and no blocs.
  const auto lu = lire_manifeste_json(
      R"({"format":1,"build":7,"fichiers":[["jeu/a",0,")" + empreinte +
      R"("]],"lanceur":["1.0",5,")" + empreinte +
      R"("],"notes":[{"build":3},[4],{"build":5,"sections":[[]]}],"comptes":["https://c"]})");
  ASSERT_TRUE(lu.has_value()) << lu.error().texte;
  EXPECT_EQ(lu->fichiers.at(0).chemin, "jeu/a");
  EXPECT_EQ(lu->fichiers.at(0).taille, 0u);
  EXPECT_EQ(lu->lanceur->taille, 5u);
  ASSERT_EQ(lu->notes.size(), 3u);
  EXPECT_EQ(lu->notes[0].build, 3u);
  EXPECT_EQ(lu->notes[0].patch, "");
  EXPECT_TRUE(lu->notes[0].sections.empty());
  EXPECT_EQ(lu->notes[1].build, 4u);
  ASSERT_EQ(lu->notes[2].sections.size(), 1u);
  EXPECT_EQ(lu->notes[2].sections[0].titre, "");
  EXPECT_TRUE(lu->notes[2].sections[0].blocs.empty());
  EXPECT_EQ(lu->comptes->api, "https://c");
}

struct CasRefuse {
  std::string document;
  std::string mention;  // what the reader's text must name
};

TEST(LireManifesteJson, refuse_tout_document_fautif_en_nommant_la_faute) {
  const std::string debut = R"({"format":1,"build":7,)";
  // Covers wrongly cased keys ("Format" counts as format missing), a repeated build, sizes written
  // as 1.0, -5, -0 or 1e3, a size of 2^64, a format of 2^32, text where a number is due, arrays of
  // the wrong length, records of the wrong JSON kind, and text after the document.
  const CasRefuse cas[] = {
      {R"({"build":7,"fichiers":[]})", "format"},
      {R"({"format":1,"fichiers":[]})", "build"},
      {R"({"format":1,"build":7})", "fichiers"},
      {R"({"Format":1,"build":7,"fichiers":[]})", "format"},
      {R"({"format":1,"build":7,"build":7,"fichiers":[]})", "build"},
      {debut + R"("fichiers":[],"notes":null})", "null"},
      {debut + R"("fichiers":[],"patch":null})", "null"},
      {debut + R"("fichiers":[null]})", "null"},
      {debut + R"("fichiers":null})", "null"},
      {debut + R"("fichiers":[{"chemin":"jeu/a","taille":1.0,"sha256":"x"}]})", "1.0"},
      {debut + R"("fichiers":[{"chemin":"jeu/a","taille":-5,"sha256":"x"}]})", "-5"},
      {debut + R"("fichiers":[{"chemin":"jeu/a","taille":-0,"sha256":"x"}]})", "-0"},
      {debut + R"("fichiers":[{"chemin":"jeu/a","taille":1e3,"sha256":"x"}]})", "1e3"},
      {debut + R"("fichiers":[{"chemin":"jeu/a","taille":18446744073709551616,"sha256":"x"}]})",
       "18446744073709551616"},
      {R"({"format":4294967296,"build":7,"fichiers":[]})", "4294967296"},
      {R"({"format":1,"build":"7","fichiers":[]})", "\"7\""},
      {debut + R"("fichiers":[["jeu/a",3]]})", "struct Fichier with 3 elements"},
      {debut + R"("fichiers":[["jeu/a",3,"x",4]]})", "struct Fichier with 3 elements"},
      {debut + R"("fichiers":[],"lanceur":["1.0"]})", "struct Lanceur with 3 elements"},
      {debut + R"("fichiers":[],"lanceur":"1.0"})", "struct Lanceur"},
      {debut + R"("fichiers":[],"notes":[[]]})", "struct Note with 7 elements"},
      {debut + R"("fichiers":[],"comptes":[]})", "struct InfosComptes with 1 element"},
      {debut + R"("fichiers":[],"notes":[{"build":1,"sections":[7]}]})", "struct Section"},
      {debut + R"("fichiers":[],"notes":[{"build":1,"sections":[{"blocs":[true]}]}]})",
       "struct Bloc"},
      {R"([1,7,"","",[],null,[],null,0])", "struct Manifeste with 8 elements"},
      {R"([1])", "struct Manifeste with 8 elements"},
      {R"("manifeste")", "attendu"},
      {R"({"format":1,"build":7,"fichiers":[]} x)", ""},
      {"", ""},
      {debut + R"("fichiers":[{"chemin":"jeu/a","taille":1E400,"sha256":"x"}]})",
       "number overflow parsing '1E400'"},
  };
  // An empty mention matches any text, since find("") returns 0, so the trailing-text and
  // empty-document cases check only the refusal and "ligne".
  for (const auto& [document, mention] : cas) {
    SCOPED_TRACE(document);
    const auto lu = lire_manifeste_json(document);
    ASSERT_FALSE(lu.has_value());
    EXPECT_NE(lu.error().texte.find(mention), std::string::npos) << lu.error().texte;
    EXPECT_NE(lu.error().texte.find("ligne"), std::string::npos) << lu.error().texte;
  }
}

}  // namespace
}  // namespace vornal
