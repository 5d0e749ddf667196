#include "maj/client_maj.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>

#include "maj/constantes_maj.hpp"
#include "outils/bac_a_sable.hpp"
#include "outils/ecoute_pleine.hpp"

namespace vornal {
namespace {

using AdresseMaj = test::BacASable;

TEST_F(AdresseMaj, prend_la_variable_qui_commence_par_http_sans_ses_obliques_finales) {
  // All three trailing slashes go, not just the last one, and the path before them stays.
  definir_env("VORNAL_ADRESSE", "http://127.0.0.1:8080/depot///");
  EXPECT_EQ(adresse_maj(), "http://127.0.0.1:8080/depot");
  definir_env("VORNAL_ADRESSE", "https://exemple.test");
  EXPECT_EQ(adresse_maj(), "https://exemple.test");
}

TEST_F(AdresseMaj, garde_l_adresse_integree_sinon) {
  const std::string integree = adresse_maj_integree;
  EXPECT_EQ(integree.size(), 51u);
  EXPECT_TRUE(integree.starts_with("https://"));
  EXPECT_EQ(adresse_maj(), integree);
  // Each of these is refused: an uppercase scheme, another scheme, an empty value, a bare host and
  // a string holding a byte outside ASCII. SCOPED_TRACE names the one that failed.
  for (const char* valeur :
       {"HTTP://127.0.0.1/", "ftp://127.0.0.1", "", "127.0.0.1", "http\xff://x"}) {
    SCOPED_TRACE(valeur);
    definir_env("VORNAL_ADRESSE", valeur);
    EXPECT_EQ(adresse_maj(), integree);
  }
}

TEST(ClientMaj, donne_une_requete_par_adresse) {
  const ClientMaj client = client_maj();
  const auto requete = client.requete("http://127.0.0.1:1/x");
  ASSERT_TRUE(requete.has_value()) << requete.error().texte;
  EXPECT_NE(requete->get(), nullptr);
}

// A connect nobody answers ends at the client's own bound, not at the
// system's minutes of SYN retries.
TEST(ClientMaj, borne_la_connexion_a_son_delai) {
  test::EcoutePleine ecoute;
  ASSERT_TRUE(ecoute.ok());
  ClientMaj client;
  // Shortened to 200 ms so the test ends quickly. The failure must still come from this bound and
  // not from the system.
  client.connexion = std::chrono::milliseconds(200);
  const auto requete = client.requete("http://127.0.0.1:" + std::to_string(ecoute.port()) + "/");
  ASSERT_TRUE(requete.has_value()) << requete.error().texte;
  // curl writes its failure text here during curl_easy_perform, and each expectation prints it.
  char erreur[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(requete->get(), CURLOPT_ERRORBUFFER, erreur);
  EXPECT_EQ(curl_easy_perform(requete->get()), CURLE_OPERATION_TIMEDOUT) << erreur;
  // The text shows that the connect step is the part that timed out.
  EXPECT_TRUE(std::string_view(erreur).starts_with("Failed to connect to 127.0.0.1")) << erreur;
}

}  // namespace
}  // namespace vornal
