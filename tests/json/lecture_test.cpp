/*
 * Tests the record reader and writer. Description specialisations declare each struct's keys as
 * required or optional, lire_document reads a whole text, and lire_fichier reads a file in pieces
 * of LectureParMorceaux::taille_tampon bytes. Table cases give a document and either the expected
 * Essai or a fragment the error must contain, and comparer_au_texte checks that file and text
 * reads agree in value or error. Other tests cover the object and array forms, where errors are
 * placed, how short their quotes stay, and writing to a tree or to a stream.
 */
#include "json/lecture.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "base/fichiers_texte.hpp"
#include "json/ecriture.hpp"
#include "outils/bac_a_sable.hpp"

namespace vornal {
namespace {

// Only nom is required; rang may be omitted and stays 0.
struct Interne {
  std::string nom;
  std::uint32_t rang = 0;

  bool operator==(const Interne&) const = default;
};

struct Seul {
  std::string valeur;

  bool operator==(const Seul&) const = default;
};

// Only u32 is required, so {"u32":1} alone reads into an Essai with every other field at its
// default.
struct Essai {
  std::uint32_t u32 = 0;
  std::uint64_t u64 = 0;
  std::int64_t i64 = 0;
  std::optional<std::string> texte{};
  std::vector<Interne> liste{};
  std::optional<Interne> option{};
  std::optional<Seul> seul{};
  std::unordered_map<std::string, Interne> table{};

  bool operator==(const Essai&) const = default;
};

}  // namespace
}  // namespace vornal

namespace vornal::json {

template <>
struct Description<Interne> {
  // This name appears in errors, as in "struct Interne with 2 elements".
  static constexpr std::string_view nom = "Interne";
  static constexpr auto champs =
      std::tuple{requis("nom", &Interne::nom), facultatif("rang", &Interne::rang)};
};

template <>
struct Description<Seul> {
  static constexpr std::string_view nom = "Seul";
  static constexpr auto champs = std::tuple{requis("valeur", &Seul::valeur)};
};

template <>
struct Description<Essai> {
  static constexpr std::string_view nom = "Essai";
  // The order here gives the array form's positions, for example [1,2,-3,"t",...] fills u32, u64,
  // i64, texte, and also the order in which the fields are written.
  static constexpr auto champs =
      std::tuple{requis("u32", &Essai::u32),         facultatif("u64", &Essai::u64),
                 facultatif("i64", &Essai::i64),     facultatif("texte", &Essai::texte),
                 facultatif("liste", &Essai::liste), facultatif("option", &Essai::option),
                 facultatif("seul", &Essai::seul),   facultatif("table", &Essai::table)};
};

}  // namespace vornal::json

namespace vornal {
namespace {

struct Cas {
  const char* nom;
  std::string document;
  const char* erreur;  // nullptr: the document reads, into `attendu`
  // Error cases leave this at its default, and it is never compared.
  Essai attendu{};
};

// Lets gtest show a case by its name and an Essai as compact JSON in failure messages.
void PrintTo(const Cas& cas, std::ostream* sortie) { *sortie << cas.nom; }
void PrintTo(const Essai& essai, std::ostream* sortie) {
  *sortie << json::texte_compact(json::vers_json(essai));
}

constexpr std::int64_t i64_min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t i64_max = std::numeric_limits<std::int64_t>::max();

std::string imbrique(int niveaux) {
  // One object plus niveaux-1 nested arrays gives a depth of niveaux. For example, imbrique(3)
  // gives {"u32":1,"autre":[[]]}, so 127 is read and 128 is refused.
  return "{\"u32\":1,\"autre\":" + std::string(niveaux - 1, '[') + std::string(niveaux - 1, ']') +
         "}";
}

class LectureRegles : public test::BacASable, public ::testing::WithParamInterface<Cas> {};

// The file read in pieces gives what its whole text gives, value or error.
Resultat<Essai> comparer_au_texte(const std::filesystem::path& fichier,
                                  const std::string& document) {
  test::ecrire_fichier(fichier, document);
  // The same document is read as text and from the file, and the two results must agree.
  const auto texte = json::lire_document<Essai>(document);
  auto lu = json::lire_fichier<Essai>(fichier);
  // The message shows the error of whichever read failed.
  EXPECT_EQ(lu.has_value(), texte.has_value()) << (lu ? texte.error().texte : lu.error().texte);
  if (texte && lu) {
    EXPECT_EQ(*lu, *texte);
  } else if (!texte && !lu) {
    EXPECT_EQ(lu.error().texte, texte.error().texte);
  }
  return lu;
}

TEST_P(LectureRegles, applique_la_regle) {
  const Cas& cas = GetParam();
  const auto lu = json::lire_document<Essai>(cas.document);
  if (cas.erreur == nullptr) {
    ASSERT_TRUE(lu.has_value()) << lu.error().texte;
    EXPECT_EQ(*lu, cas.attendu);
  } else {
    ASSERT_FALSE(lu.has_value()) << "lu alors que la regle le refuse";
    EXPECT_NE(lu.error().texte.find(cas.erreur), std::string::npos) << lu.error().texte;
    // Every refusal in this table must also say where it happened.
    EXPECT_NE(lu.error().texte.find(" a la ligne "), std::string::npos) << lu.error().texte;
  }
}

TEST_P(LectureRegles, le_fichier_donne_ce_que_donne_son_texte) {
  comparer_au_texte(racine / "document.json", GetParam().document);
}

// Numbers beyond the double range are skipped when the key is unknown but refused with an overflow
// when a field reads them. Unknown keys may repeat and known ones may not, the array form needs
// exactly 8 elements, and keys match escaped but not in another case. A refused number is placed
// at its own last character, before the blanks that follow it.
INSTANTIATE_TEST_SUITE_P(
    Table, LectureRegles,
    ::testing::Values(
        // Document shape.
        Cas{"objet", R"({"u32":1})", nullptr, {.u32 = 1}},
        Cas{"tableau", "[1]", nullptr, {.u32 = 1}},
        Cas{"blancs_autour", " \t\r\n{\"u32\":1} \n\t\r ", nullptr, {.u32 = 1}},
        Cas{"vide", "", "ligne 1"}, Cas{"que_des_blancs", "  \n ", "ligne"},
        Cas{"scalaire", "7", "objet ou tableau attendu"},
        Cas{"null_en_tete", "null", "objet ou tableau attendu"},
        Cas{"texte_apres", R"({"u32":1} x)", "ligne 1"},
        Cas{"deux_valeurs", R"({"u32":1}{})", "ligne 1"},
        Cas{"virgule_finale", R"({"u32":1,})", "ligne 1"},
        Cas{"marque_ordre_octets", "\xEF\xBB\xBF{\"u32\":1}", "marque d'ordre des octets"},
        Cas{"octet_nul_apres", std::string("{\"u32\":1}\0{]", 12), "octet nul"},
        Cas{"espace_insecable_apres", "{\"u32\":1}\xC2\xA0", "ligne 1"},
        // Beyond the double range: well-formed, so skipped where nothing reads it.
        Cas{"exposant_enorme_inconnu",
            R"({"u32":1,"x":1E400,"u64":2})",
            nullptr,
            {.u32 = 1, .u64 = 2}},
        Cas{"exposant_enorme_negatif_inconnu",
            R"({"x":[-1E400,{"y":1.5e999}],"u32":1})",
            nullptr,
            {.u32 = 1}},
        Cas{"entier_400_chiffres_inconnu",
            R"({"u32":1,"x":)" + std::string(400, '7') + ",\"i64\":-2}",
            nullptr,
            {.u32 = 1, .i64 = -2}},
        Cas{"exposant_enorme_dans_une_chaine",
            R"({"u32":1,"texte":"1E400"})",
            nullptr,
            {.u32 = 1, .texte = "1E400"}},
        Cas{"exposant_infime_inconnu", R"({"u32":1,"x":1E-400})", nullptr, {.u32 = 1}},
        Cas{"exposant_enorme_connu", R"({"u32":1E400})", "number overflow parsing '1E400'"},
        Cas{"exposant_enorme_negatif_connu", R"({"u32":1,"i64":-1E400})",
            "number overflow parsing '-1E400'"},
        Cas{"entier_400_chiffres_connu", R"({"u32":1,"u64":)" + std::string(400, '7') + "}",
            "number overflow parsing '777"},
        Cas{"exposant_enorme_en_texte", R"({"u32":1,"texte":1E400})",
            "number overflow parsing '1E400'"},
        Cas{"exposant_enorme_en_liste", R"({"u32":1,"liste":[1E400]})",
            "number overflow parsing '1E400'"},
        Cas{"exposant_enorme_puis_virgule_finale", R"({"u32":1,"x":1E400,})", "ligne 1"},
        Cas{"imbrication_127", imbrique(127), nullptr, {.u32 = 1}},
        Cas{"imbrication_128", imbrique(128), "imbrication"},
        // Keys.
        Cas{"cle_inconnue_repetee",
            R"({"x":1,"u32":1,"x":[{"a":null}],"x":{}})",
            nullptr,
            {.u32 = 1}},
        Cas{"cle_connue_repetee", R"({"u32":1,"u32":1})", "cle en double `u32`"},
        Cas{"cle_echappee", R"({"\u0075\u0033\u0032":1})", nullptr, {.u32 = 1}},
        Cas{"casse_differente", R"({"U32":1})", "cle manquante `u32`"},
        Cas{"cle_requise_absente", R"({"u64":1})", "cle manquante `u32`"},
        Cas{"requise_interne_absente", R"({"u32":1,"liste":[{"rang":2}]})", "cle manquante `nom`"},
        // Array form.
        Cas{"tableau_complet",
            R"([1,2,-3,"t",[["a",1]],["b"],["c"],{"k":["v"]}])",
            nullptr,
            {.u32 = 1,
             .u64 = 2,
             .i64 = -3,
             .texte = "t",
             .liste = {{"a", 1}},
             .option = Interne{"b", 0},
             .seul = Seul{"c"},
             .table = {{"k", {"v", 0}}}}},
        Cas{"tableau_trop_long", "[1,2,3,null,[],null,null,{},9]",
            "longueur invalide 9, struct Essai with 8 elements"},
        Cas{"tableau_vide", "[]", "longueur invalide 0, struct Essai with 8 elements"},
        Cas{"interne_court_sans_requis", R"({"u32":1,"option":[]})",
            "struct Interne with 2 elements"},
        Cas{"un_seul_element", R"({"u32":1,"seul":[]})", "struct Seul with 1 element attendu"},
        // Null and types.
        Cas{"null_texte_facultatif", R"({"u32":1,"texte":null})", nullptr, {.u32 = 1}},
        Cas{"null_record_facultatif", R"({"u32":1,"option":null})", nullptr, {.u32 = 1}},
        Cas{"null_entier", R"({"u32":null})", "type invalide : null, u32 attendu"},
        Cas{"null_liste", R"({"u32":1,"liste":null})", "tableau attendu"},
        Cas{"null_element", R"({"u32":1,"liste":[null]})", "struct Interne attendu"},
        Cas{"record_scalaire", R"({"u32":1,"option":5})",
            "type invalide : entier 5, struct Interne attendu"},
        Cas{"texte_nombre", R"({"u32":1,"texte":5})", "chaine attendue"},
        Cas{"table_non_objet", R"({"u32":1,"table":[]})", "objet attendu"},
        // Unsigned 32 bits.
        Cas{"u32_zero", R"({"u32":0})", nullptr, {.u32 = 0}},
        Cas{"u32_max", R"({"u32":4294967295})", nullptr, {.u32 = 4294967295u}},
        Cas{"u32_depasse", R"({"u32":4294967296})", "hors limites"},
        Cas{"u32_negatif", R"({"u32":-1})", "valeur negative -1"},
        Cas{"u32_moins_zero", R"({"u32":-0})", "valeur negative -0"},
        Cas{"u32_fraction", R"({"u32":1.0})", "nombre 1.0"},
        Cas{"u32_exposant", R"({"u32":1e3})", "nombre 1e3"},
        Cas{"u32_chaine", R"({"u32":"7"})", "chaine \"7\", u32 attendu"},
        Cas{"u32_booleen", R"({"u32":true})", "booleen true"},
        // Unsigned 64 bits.
        Cas{"u64_max",
            R"({"u32":1,"u64":18446744073709551615})",
            nullptr,
            {.u32 = 1, .u64 = 18446744073709551615u}},
        Cas{"u64_depasse", R"({"u32":1,"u64":18446744073709551616})",
            "hors limites 18446744073709551616"},
        Cas{"u64_moins_zero", R"({"u32":1,"u64":-0})", "valeur negative"},
        // Signed 64 bits.
        Cas{"i64_min",
            R"({"u32":1,"i64":-9223372036854775808})",
            nullptr,
            {.u32 = 1, .i64 = i64_min}},
        Cas{"i64_max",
            R"({"u32":1,"i64":9223372036854775807})",
            nullptr,
            {.u32 = 1, .i64 = i64_max}},
        Cas{"i64_depasse", R"({"u32":1,"i64":9223372036854775808})", "hors limites"},
        Cas{"i64_sous_min", R"({"u32":1,"i64":-9223372036854775809})", "hors limites"},
        Cas{"i64_fraction", R"({"u32":1,"i64":-1.5})", "i64 attendu"},
        // Blanks: runs of them outside strings are one separator; inside, text.
        Cas{"blancs_dans_une_chaine",
            "{\"u32\":1,\"texte\":\"a" + std::string(100, ' ') + "b\"}",
            nullptr,
            {.u32 = 1, .texte = "a" + std::string(100, ' ') + "b"}},
        Cas{"blancs_apres_guillemet_echappe",
            R"({"texte":"x\"   y","u32":1})",
            nullptr,
            {.u32 = 1, .texte = "x\"   y"}},
        Cas{"blancs_apres_barre_echappee",
            "{\"texte\":\"x\\\\\"   \n\n  ,  \"u32\"  :  1  }",
            nullptr,
            {.u32 = 1, .texte = "x\\"}},
        Cas{"blancs_apres_nombres",
            "[1   \n\n  ,2\t\t\t,  -3\r\n\r\n]",
            nullptr,
            {.u32 = 1, .u64 = 2, .i64 = -3}},
        Cas{"nombre_refuse_avant_des_blancs", "{\"u32\":1.5    \n\n   }",
            "nombre 1.5, u32 attendu a la ligne 1, colonne 10"},
        Cas{"faute_apres_des_blancs", "{\"u32\":1,\n\n\n      \n   x}", "a la ligne 5, colonne 4"}),
    [](const ::testing::TestParamInfo<Cas>& info) { return std::string(info.param.nom); });

// Documents longer than one piece of the file's reading, with what matters
// past the first piece.
std::string longue_liste(std::size_t elements, std::string_view apres) {
  std::string document = "{\"u32\":1,\n\"liste\":[";
  for (std::size_t i = 0; i < elements; ++i) {
    if (i > 0) document += ",\n";
    document +=
        "{\"nom\":\"element " + std::to_string(i) + " é\",\"rang\":" + std::to_string(i) + "}";
  }
  return document + "]" + std::string(apres) + "}";
}

class LectureLongue : public test::BacASable, public ::testing::WithParamInterface<Cas> {};

TEST_P(LectureLongue, le_fichier_donne_ce_que_donne_son_texte) {
  const Cas& cas = GetParam();
  // The document spans more than three pieces, so what is checked lies beyond the first one.
  ASSERT_GT(cas.document.size(), 3 * LectureParMorceaux::taille_tampon);
  const auto lu = comparer_au_texte(racine / "document.json", cas.document);
  if (cas.erreur == nullptr) {
    ASSERT_TRUE(lu) << lu.error().texte;
    // The last of 10000 elements has rang 9999, so nothing was lost between pieces.
    EXPECT_EQ(lu->liste.back().rang, 9999u);
  } else {
    ASSERT_FALSE(lu);
    EXPECT_NE(lu.error().texte.find(cas.erreur), std::string::npos) << lu.error().texte;
  }
}

// The element put in the list past the first piece.
std::string avec_element_loin(std::string document, std::string_view element) {
  // Inserts after the first ",\n" found beyond one and a half pieces, so the faulty element is
  // read from a later piece.
  return document.insert(document.find(",\n", 3 * LectureParMorceaux::taille_tampon / 2) + 2,
                         element);
}

// Besides the main cases, 200000 trailing blanks must still read, and a null byte after the
// document is refused even far into the file.
INSTANTIATE_TEST_SUITE_P(
    Table, LectureLongue,
    ::testing::Values(
        Cas{"valide", longue_liste(10000, ""), nullptr},
        Cas{"octet_nul_apres_loin", longue_liste(10000, "") + std::string("\0{]", 3), "octet nul"},
        Cas{"syntaxe_loin", longue_liste(10000, ",,"), "a la ligne 10001, colonne"},
        Cas{"cle_manquante_loin", avec_element_loin(longue_liste(10000, ""), "{\"rang\":1},"),
            "cle manquante `nom`"},
        Cas{"blancs_seuls_apres", longue_liste(10000, "") + std::string(200000, ' '), nullptr}),
    [](const ::testing::TestParamInfo<Cas>& info) { return std::string(info.param.nom); });

class LectureFichier : public test::BacASable {};

TEST_F(LectureFichier, un_fichier_illisible_est_dit_tel) {
  // A missing file and a folder both give the same short text.
  EXPECT_EQ(json::lire_fichier<Essai>(racine / "absent.json").error().texte, "fichier illisible");
  EXPECT_EQ(json::lire_fichier<Essai>(racine).error().texte, "fichier illisible");
}

TEST(Lecture, donne_les_valeurs_des_deux_formes) {
  const auto objet = json::lire_document<Essai>(
      R"({"i64":-3,"u32":7,"texte":"é\n","liste":[{"nom":"a"},["b",2]],"table":{"k":{"nom":"x"},"k":["y",1]}})");
  ASSERT_TRUE(objet) << objet.error().texte;
  EXPECT_EQ(objet->u32, 7u);
  EXPECT_EQ(objet->i64, -3);
  EXPECT_EQ(objet->texte, "é\n");
  ASSERT_EQ(objet->liste.size(), 2u);
  EXPECT_EQ(objet->liste[1].nom, "b");
  EXPECT_EQ(objet->liste[1].rang, 2u);
  EXPECT_FALSE(objet->option.has_value());
  ASSERT_EQ(objet->table.size(), 1u);
  EXPECT_EQ(objet->table.at("k").nom, "y") << "a repeated map key keeps the later entry";

  // A short array fills the leading fields in order and leaves the rest at their defaults.
  const auto tableau = json::lire_document<Essai>(R"([7,8])");
  ASSERT_TRUE(tableau) << tableau.error().texte;
  EXPECT_EQ(tableau->u64, 8u);
  EXPECT_FALSE(tableau->texte.has_value());
  EXPECT_TRUE(tableau->liste.empty());
}

TEST(Lecture, situe_l_erreur_a_sa_ligne) {
  const auto lu = json::lire_document<Essai>("{\n  \"u32\": 1,\n  \"texte\": 12\n}");
  ASSERT_FALSE(lu);
  EXPECT_NE(lu.error().texte.find("a la ligne 3, colonne"), std::string::npos) << lu.error().texte;
}

// What an error quotes of the document stays short whatever the document
// holds, and the error still says where.
constexpr std::size_t erreur_courte = 200;

TEST_F(LectureFichier, une_faute_apres_des_megaoctets_de_blancs_reste_courte_et_situee) {
  const std::string document = std::string(16u << 20, '\n') + "x";
  const std::string place = "a la ligne 16777217, colonne 1";
  const auto texte = json::lire_document<Essai>(document);
  ASSERT_FALSE(texte);
  EXPECT_LT(texte.error().texte.size(), erreur_courte) << texte.error().texte.substr(0, 400);
  EXPECT_TRUE(texte.error().texte.ends_with(place)) << texte.error().texte.substr(0, 400);
  const auto lu = comparer_au_texte(racine / "blancs.json", document);
  ASSERT_FALSE(lu);
  // analyser, which builds the tree, gives the same error text as the record reader.
  const auto arbre = json::analyser(document);
  ASSERT_FALSE(arbre);
  EXPECT_EQ(arbre.error().texte, texte.error().texte);
}

class LectureCitation : public ::testing::TestWithParam<Cas> {};

TEST_P(LectureCitation, l_erreur_cite_peu_du_document) {
  const Cas& cas = GetParam();
  const auto lu = json::lire_document<Essai>(cas.document);
  ASSERT_FALSE(lu);
  EXPECT_LT(lu.error().texte.size(), erreur_courte) << lu.error().texte.substr(0, 400);
  EXPECT_NE(lu.error().texte.find(cas.erreur), std::string::npos)
      << lu.error().texte.substr(0, 400);
  EXPECT_NE(lu.error().texte.find(" a la ligne "), std::string::npos)
      << lu.error().texte.substr(0, 400);
}

// One MiB of 'a', long enough that quoting it whole would break the length limit.
const std::string million_a(1u << 20, 'a');

INSTANTIATE_TEST_SUITE_P(
    Table, LectureCitation,
    ::testing::Values(
        Cas{"longue_chaine_mal_typee", "{\"u32\":\"" + million_a + "\"}",
            "type invalide : chaine \"aaaaaaaaaa"},
        Cas{"longue_chaine_non_fermee", "{\"u32\":1,\"texte\":\"" + million_a + "\x01\"}",
            "aaaa<U+0001>'"},
        Cas{"longue_chaine_en_tete", "\"" + million_a + "\"", "objet ou tableau attendu"},
        Cas{"long_entier_hors_limites", "{\"u32\":" + std::string(300, '7') + "}",
            "valeur hors limites 7777"},
        Cas{"long_nombre_hors_double", "{\"u32\":" + std::string(100000, '7') + "}",
            "number overflow parsing '7777"},
        Cas{"longue_suite_de_crochets",
            "{\"u32\":1,\"x\":[" +
                [] {
                  // 300000 empty arrays before the stray x, so the reader's "last read" excerpt is
                  // cut short.
                  std::string crochets;
                  for (int i = 0; i < 300000; ++i) crochets += "[],";
                  return crochets;
                }() +
                "x]}",
            "last read: '…"},
        Cas{"blancs_melanges_puis_faute",
            "[1," + std::string(1u << 20, ' ') + "\r\n\t" + std::string(1u << 20, '\n') + "}",
            "a la ligne 1048578, colonne 1"}),
    [](const ::testing::TestParamInfo<Cas>& info) { return std::string(info.param.nom); });

// A scalar at the top is refused at its end, by the tree as by the records.
TEST(Lecture, un_scalaire_en_tete_est_refuse_a_sa_place) {
  // The place is the scalar's last character: "true" is at column 4, and "  1E400 " at column 7
  // although a blank follows.
  const std::pair<std::string, std::string> cas[] = {
      {"7", "entier 7, objet ou tableau attendu a la ligne 1, colonne 1"},
      {"\n  null ", "null, objet ou tableau attendu a la ligne 2, colonne 6"},
      {" \"t\"", "chaine \"t\", objet ou tableau attendu a la ligne 1, colonne 4"},
      {"\n\n-1.5\n", "nombre -1.5, objet ou tableau attendu a la ligne 3, colonne 4"},
      {"true", "booleen true, objet ou tableau attendu a la ligne 1, colonne 4"},
      {"  1E400 ", "nombre 1E400, objet ou tableau attendu a la ligne 1, colonne 7"},
      {std::string(100000, ' ') + "\n 0\n",
       "entier 0, objet ou tableau attendu a la ligne 2, colonne 2"},
  };
  for (const auto& [document, erreur] : cas) {
    const std::string attendue = "type invalide : " + erreur;
    const auto arbre = json::analyser(document);
    ASSERT_FALSE(arbre) << document;
    EXPECT_EQ(arbre.error().texte, attendue);
    const auto record = json::lire_document<Essai>(document);
    ASSERT_FALSE(record) << document;
    EXPECT_EQ(record.error().texte, attendue);
  }
}

// Long runs of blanks inside and between values, across the pieces of a
// file: strings keep theirs, values and places stay.
TEST_F(LectureFichier, les_longs_blancs_gardent_les_chaines_et_les_places) {
  // Three pieces of spaces, and blancs adds a piece of newlines, so every run of blanks crosses
  // piece boundaries.
  const std::string espaces(3 * LectureParMorceaux::taille_tampon, ' ');
  const std::string blancs = std::string(LectureParMorceaux::taille_tampon, '\n') + espaces;
  const std::string document = "{\"u32\":7" + blancs + ",\"texte\":\"a" + espaces + "\\\"" +
                               espaces + "b\"" + blancs + ",\"liste\":[" + blancs +
                               "{\"nom\":\" \"}" + blancs + "]}" + blancs;
  const auto lu = comparer_au_texte(racine / "blancs.json", document);
  ASSERT_TRUE(lu) << lu.error().texte;
  EXPECT_EQ(lu->u32, 7u);
  // Spaces inside the string and the escaped quote come through intact.
  EXPECT_EQ(lu->texte, "a" + espaces + "\"" + espaces + "b");
  ASSERT_EQ(lu->liste.size(), 1u);
  EXPECT_EQ(lu->liste[0].nom, " ");

  const auto faute = comparer_au_texte(racine / "faute.json", "{\"u64\":1.5" + blancs + "}");
  ASSERT_FALSE(faute);
  EXPECT_NE(faute.error().texte.find("nombre 1.5, u64 attendu a la ligne 1, colonne 10"),
            std::string::npos)
      << faute.error().texte;
}

TEST(Ecriture, ecrit_les_champs_dans_l_ordre_declare) {
  Essai essai;
  essai.u32 = 1;
  essai.texte = "a\"b";
  essai.liste = {{"n", 2}};
  // Unset fields are written too, as 0, null or {}, in declaration order, and the escaped quote
  // reads back as it was.
  EXPECT_EQ(
      json::texte_compact(json::vers_json(essai)),
      R"({"u32":1,"u64":0,"i64":0,"texte":"a\"b","liste":[{"nom":"n","rang":2}],"option":null,)"
      R"("seul":null,"table":{}})");
  const auto relu = json::lire_document<Essai>(json::texte_compact(json::vers_json(essai)));
  ASSERT_TRUE(relu) << relu.error().texte;
  EXPECT_EQ(relu->texte, "a\"b");
}

TEST(Ecriture, le_flux_donne_le_texte_de_l_arbre_par_morceaux) {
  Essai essai;
  essai.u32 = 4294967295u;
  essai.u64 = 18446744073709551615u;
  essai.i64 = -9223372036854775807 - 1;
  // Escapes, control characters and raw bytes that the stream must write exactly as the tree's
  // text does.
  essai.texte = "\"\\/\b\f\n\r\t\x01\x1f\x7f é \xff\xc3(";
  essai.seul = Seul{""};
  // 3000 list entries and 3000 table entries make the text long enough to come out in several
  // pieces.
  for (int i = 0; i < 3000; ++i) {
    essai.liste.push_back({"jeu/f" + std::to_string(i), static_cast<std::uint32_t>(i)});
    essai.table["jeu/\xe9" + std::to_string(i)] = {std::string(64, 'a'), 7};
  }
  std::string texte;
  std::size_t morceaux = 0;
  json::Flux flux([&](std::string_view morceau) {
    texte.append(morceau);
    ++morceaux;
  });
  json::ecrire_json(flux, essai);
  // vider sends what is still held, without which the last piece would be missing from texte.
  flux.vider();
  EXPECT_EQ(texte, json::texte_compact(json::vers_json(essai)));
  EXPECT_GT(morceaux, 2u) << "streamed in pieces, not as one text";
}

}  // namespace
}  // namespace vornal
