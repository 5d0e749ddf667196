#include "plateforme/connexion.hpp"

#include <gtest/gtest.h>

#include "outils/ecoute.hpp"

namespace vornal::plateforme {
namespace {

using std::chrono::milliseconds;

TEST(Connexion, etablie_seulement_quand_quelque_chose_ecoute) {
  std::uint16_t port = 0;
  {
    test::Ecoute ecoute(0);
    ASSERT_TRUE(ecoute.ok());
    port = ecoute.port();
    EXPECT_TRUE(connexion_locale_etablie(port, milliseconds(300)));
  }
  EXPECT_FALSE(connexion_locale_etablie(port, milliseconds(300)));
}

}  // namespace
}  // namespace vornal::plateforme
