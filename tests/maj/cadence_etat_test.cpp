#include "maj/cadence_etat.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace vornal {
namespace {

using namespace std::chrono_literals;
using Horloge = CadenceEtat::Horloge;
using ms = std::chrono::milliseconds;

// Time is given by the test: the record's last write ends at `fin`.
const Horloge::time_point fin = Horloge::time_point{} + 1h;

// A write is due once the files done since the last one are worth its size
// (their bytes plus 256 each) and the gap since it is at least the interval
// (250 ms) and four times what it took; held back by the gap, it falls due
// when the gap is over.
TEST(CadenceEtat, ecrit_quand_les_fichiers_valent_l_ecriture_et_l_ecart_est_passe) {
  const struct {
    const char* nom;
    ms duree;                             // of the last write
    std::uint64_t octets;                 // its size
    std::vector<std::uint64_t> fichiers;  // done one after the other
    ms apres;                             // after the last write's end
    bool ecrire;                          // at the last file
    std::optional<ms> echeance;           // after the last write's end
  } cas[] = {
      {"trop peu a perdre", 10ms, 1000, {100}, 1s, false, std::nullopt},
      {"assez a perdre, ecart passe", 10ms, 1000, {100, 700}, 1s, true, std::nullopt},
      {"le cout par fichier compte", 10ms, 1000, {244, 244}, 1s, true, std::nullopt},
      {"juste au-dessous du seuil", 10ms, 1000, {243, 244}, 1s, false, std::nullopt},
      {"ecart de l'intervalle", 10ms, 0, {1}, 200ms, false, 250ms},
      {"intervalle juste passe", 10ms, 0, {1}, 250ms, true, std::nullopt},
      {"quatre fois la derniere ecriture", 100ms, 0, {1}, 300ms, false, 400ms},
      {"la premiere echeance reste", 100ms, 0, {1, 1, 1}, 399ms, false, 400ms},
  };
  for (const auto& c : cas) {
    CadenceEtat cadence(250ms, Horloge::time_point{});
    cadence.ecrit(fin - c.duree, fin, c.octets);
    bool ecrire = false;
    for (const std::uint64_t taille : c.fichiers)
      ecrire = cadence.fichier_fait(taille, fin + c.apres);
    EXPECT_EQ(ecrire, c.ecrire) << c.nom;
    EXPECT_EQ(cadence.echeance(), c.echeance ? std::optional(fin + *c.echeance) : std::nullopt)
        << c.nom;
    EXPECT_EQ(cadence.non_inscrits(), c.fichiers.size()) << c.nom;
  }
}

TEST(CadenceEtat, l_echeance_tombe_a_son_heure_et_une_ecriture_repart_de_zero) {
  CadenceEtat cadence(250ms, Horloge::time_point{});
  cadence.ecrit(fin - 10ms, fin, 0);
  EXPECT_FALSE(cadence.fichier_fait(5, fin + 100ms));
  EXPECT_FALSE(cadence.due(fin + 249ms));
  EXPECT_TRUE(cadence.due(fin + 250ms));
  cadence.ecrit(fin + 250ms, fin + 260ms, 5000);
  EXPECT_FALSE(cadence.due(fin + 1h));
  EXPECT_EQ(cadence.non_inscrits(), 0u);
  // Worth the new size again only with its bytes: what came before was written.
  EXPECT_FALSE(cadence.fichier_fait(4000, fin + 1h));
  EXPECT_TRUE(cadence.fichier_fait(1000, fin + 1h));
}

// A failed write keeps the size of the last one that succeeded.
TEST(CadenceEtat, une_ecriture_echouee_garde_la_taille_precedente) {
  CadenceEtat cadence(250ms, Horloge::time_point{});
  cadence.ecrit(fin - 10ms, fin, 1000);
  cadence.ecrit(fin, fin + 10ms, std::nullopt);
  EXPECT_FALSE(cadence.fichier_fait(100, fin + 1h));
  EXPECT_TRUE(cadence.fichier_fait(1000, fin + 1h));
}

// Never written: the first file done is written at once.
TEST(CadenceEtat, sans_ecriture_le_premier_fichier_est_ecrit) {
  CadenceEtat cadence(250ms, Horloge::time_point{});
  EXPECT_TRUE(cadence.fichier_fait(1, fin));
}

}  // namespace
}  // namespace vornal
