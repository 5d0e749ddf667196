/*
 * Checks that texte_statut gives the code with its standard reason phrase, including the current
 * wording for 413 and 422, or with <unknown status code> for codes such as 418, 306 and 299.
 */
#include "maj/statut_http.hpp"

#include <gtest/gtest.h>

namespace vornal {
namespace {

TEST(TexteStatut, donne_la_phrase_standard_ou_le_texte_des_codes_inconnus) {
  EXPECT_EQ(texte_statut(404), "404 Not Found");
  EXPECT_EQ(texte_statut(500), "500 Internal Server Error");
  EXPECT_EQ(texte_statut(413), "413 Content Too Large");
  EXPECT_EQ(texte_statut(422), "422 Unprocessable Content");
  EXPECT_EQ(texte_statut(418), "418 <unknown status code>");
  EXPECT_EQ(texte_statut(306), "306 <unknown status code>");
  EXPECT_EQ(texte_statut(299), "299 <unknown status code>");
}

}  // namespace
}  // namespace vornal
