/*
 * Tests FilDeTravaux: jobs handed to confier with an id come back through recuperer in the order
 * given, with thrown exceptions turned into errors. The callback passed to the constructor wakes a
 * waiting caller, and destroying the object runs every job already given.
 */
#include "maj/fil_de_travaux.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace vornal {
namespace {

using namespace std::chrono_literals;

// Results come back in the order the jobs were given, failures and faults
// included, and the caller is woken while one waits.
TEST(FilDeTravaux, rend_chaque_resultat_dans_l_ordre_et_reveille) {
  std::mutex mutex;
  std::condition_variable reveille;
  int reveils = 0;
  // The callback may run on another thread, so the counter is guarded by the mutex.
  FilDeTravaux travaux([&] {
    std::lock_guard verrou(mutex);
    ++reveils;
    reveille.notify_all();
  });
  travaux.confier(7, [] { return Resultat<std::uint64_t>{70}; });
  travaux.confier(
      3, [] { return Resultat<std::uint64_t>{Echec(Erreur::Genre::disque, "ecriture : plein")}; });
  travaux.confier(5, []() -> Resultat<std::uint64_t> { throw std::runtime_error("panne"); });

  std::vector<FilDeTravaux::Fait> faits;
  const auto limite = std::chrono::steady_clock::now() + 30s;
  while (faits.size() < 3 && std::chrono::steady_clock::now() < limite) {
    {
      std::unique_lock verrou(mutex);
      // The predicate catches a wake sent before waiting began; the 30 s limit keeps a lost wake
      // from hanging the test.
      reveille.wait_until(verrou, limite, [&] { return reveils > 0; });
      // Resetting before recuperer means a wake sent while draining still counts on the next pass.
      reveils = 0;
    }
    for (auto& fait : travaux.recuperer()) faits.push_back(std::move(fait));
  }
  ASSERT_EQ(faits.size(), 3u);
  EXPECT_EQ(faits[0].id, 7u);
  EXPECT_EQ(faits[0].resultat.value(), 70u);
  EXPECT_EQ(faits[1].id, 3u);
  EXPECT_EQ(faits[1].resultat.error().texte, "ecriture : plein");
  EXPECT_EQ(faits[1].resultat.error().genre, Erreur::Genre::disque);
  EXPECT_EQ(faits[2].id, 5u);
  EXPECT_EQ(faits[2].resultat.error().texte, "panne");
  // A thrown std::runtime_error becomes genre autre, with its what() as texte.
  EXPECT_EQ(faits[2].resultat.error().genre, Erreur::Genre::autre);
}

TEST(FilDeTravaux, finit_les_travaux_confies_avant_de_s_arreter) {
  int faits = 0;
  {
    // Leaving this block destroys travaux, which must finish all 50 jobs before faits is checked.
    FilDeTravaux travaux([] {});
    for (std::size_t i = 0; i < 50; ++i)
      travaux.confier(i, [&faits] {
        ++faits;  // the jobs run one after the other, never at once
        return Resultat<std::uint64_t>{0};
      });
  }
  EXPECT_EQ(faits, 50);
}

}  // namespace
}  // namespace vornal
