#include "compte/appel_borne.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <vector>

namespace vornal {
namespace {

using namespace std::chrono_literals;

TEST(AppelBorne, rend_le_resultat_d_un_travail_qui_finit) {
  EXPECT_EQ(executer_borne<int>([] { return 42; }, 60s), 42);
}

TEST(AppelBorne, abandonne_un_travail_bloque_sans_changer_l_ordre) {
  std::promise<void> liberer;
  std::shared_future<void> libere = liberer.get_future().share();
  auto ordre = std::make_shared<std::vector<int>>();
  auto mutex = std::make_shared<std::mutex>();
  auto fin = std::make_shared<std::promise<void>>();

  // The first call blocks (a keyring waiting for its unlock prompt); the
  // caller gives up on it, and on the next one, queued behind it.
  EXPECT_FALSE(executer_borne<int>(
      [=] {
        libere.wait();
        std::lock_guard verrou(*mutex);
        ordre->push_back(1);
        return 1;
      },
      50ms));
  EXPECT_FALSE(executer_borne(
      [=] {
        {
          std::lock_guard verrou(*mutex);
          ordre->push_back(2);
        }
        fin->set_value();
      },
      50ms));
  liberer.set_value();
  fin->get_future().wait();
  std::lock_guard verrou(*mutex);
  EXPECT_EQ(*ordre, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace vornal
