#include "maj/progression.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "outils/jeu_de_test.hpp"

namespace vornal {
namespace {

using namespace std::chrono_literals;

// Keeps every report, from whichever thread it comes.
struct Releve {
  std::mutex m;
  std::vector<Progression> rapports;
  RappelProgression rappel() {
    return [this](Progression p) {
      std::lock_guard verrou(m);
      rapports.push_back(std::move(p));
    };
  }
  std::size_t nombre() {
    std::lock_guard verrou(m);
    return rapports.size();
  }
};

TEST(Vitesse, premier_echantillon_tel_quel_puis_lissage_et_decroissance) {
  const auto t0 = Vitesse::Horloge::now();
  Vitesse v(t0, 0);
  EXPECT_EQ(v.echantillonner(t0 + 200ms, 500), 0.0);  // under 0.5 s: no sample
  EXPECT_DOUBLE_EQ(v.echantillonner(t0 + 1s, 1000), 1000.0);
  EXPECT_DOUBLE_EQ(v.echantillonner(t0 + 2s, 3000), 1300.0);
  EXPECT_DOUBLE_EQ(v.echantillonner(t0 + 3s, 3000), 910.0);
  EXPECT_DOUBLE_EQ(v.echantillonner(t0 + 4s, 2000), 637.0);  // a counter going back counts as 0
}

// Counter readings, each with its time from the start, and the speed after it.
struct Lecture {
  std::chrono::milliseconds instant;
  std::uint64_t octets;
  double vitesse;
};

TEST(Vitesse, echantillon_a_une_demi_seconde_et_nulle_apres_trois_secondes_sans_octet) {
  const std::vector<Lecture> lectures = {
      {1000ms, 1000, 1000.0}, {1500ms, 2000, 1300.0},  // exactly 0.5 s later: a sample
      {2500ms, 2000, 910.0},                           // under 3 s without a byte: decays
      {4000ms, 2000, 637.0},  {4500ms, 2000, 0.0},     // 3 s: no speed at all
      {6000ms, 2000, 0.0},    {6500ms, 2500, 1000.0},  // bytes again: the first sample as is
  };
  const auto t0 = Vitesse::Horloge::now();
  Vitesse v(t0, 0);
  for (const Lecture& l : lectures)
    EXPECT_DOUBLE_EQ(v.echantillonner(t0 + l.instant, l.octets), l.vitesse)
        << l.instant.count() << " ms";
}

TEST(SuivreProgression, arret_deja_leve_donne_un_seul_rapport) {
  Releve releve;
  Compteurs compteurs;
  compteurs.octets_faits = 40;
  compteurs.fichiers_faits = 1;
  std::stop_source arret;
  arret.request_stop();
  suivre_progression(releve.rappel(), "verification", 100, 3, compteurs, arret.get_token(), 10ms);
  ASSERT_EQ(releve.rapports.size(), 1u);
  EXPECT_EQ(releve.rapports[0], (Progression{"verification", 40, 100, 0.0, 1, 3}));

  // The bytes found in partial files count as done.
  compteurs.octets_repris = 50;
  releve.rapports.clear();
  suivre_progression(releve.rappel(), "telechargement", 100, 3, compteurs, arret.get_token(), 10ms);
  ASSERT_EQ(releve.rapports.size(), 1u);
  EXPECT_EQ(releve.rapports[0].fait, 90u);
}

TEST(SuivreProgression, dernier_rapport_apres_l_arret_porte_les_comptes_finaux) {
  Releve releve;
  Compteurs compteurs;
  {
    std::jthread fil([&](std::stop_token arret) {
      suivre_progression(releve.rappel(), "telechargement", 1000, 2, compteurs, arret, 5ms);
    });
    // The first report, before any byte, comes once the thread runs.
    ASSERT_TRUE(test::attendre_que([&] { return releve.nombre() >= 1; }));
    // More bytes than the total (a rejected download): capped.
    compteurs.octets_faits = 1500;
    compteurs.fichiers_faits = 2;
    fil.request_stop();
  }
  ASSERT_GE(releve.rapports.size(), 2u);
  EXPECT_EQ(releve.rapports.front().fait, 0u);
  EXPECT_EQ(releve.rapports.front().vitesse, 0.0);
  const Progression& fin = releve.rapports.back();
  EXPECT_EQ(fin.phase, "telechargement");
  EXPECT_EQ(fin.fait, 1000u);
  EXPECT_EQ(fin.total, 1000u);
  EXPECT_EQ(fin.fichiers_faits, 2u);
  EXPECT_EQ(fin.fichiers_total, 2u);
}

TEST(ProgressionJson, cles_dans_l_ordre_des_champs) {
  EXPECT_EQ(
      progression_json({"verification", 5, 10, 2.5, 1, 2}).dump(),
      R"({"phase":"verification","fait":5,"total":10,"vitesse":2.5,"fichiers_faits":1,"fichiers_total":2})");
  EXPECT_EQ(
      progression_json({"verification", 0, 0, std::nan(""), 0, 0}).dump(),
      R"({"phase":"verification","fait":0,"total":0,"vitesse":null,"fichiers_faits":0,"fichiers_total":0})");
}

}  // namespace
}  // namespace vornal
