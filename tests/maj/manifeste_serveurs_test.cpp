// The manifest read against real servers: nginx serving a depot published by
// vornal-publier, and an HTTPS server whose certificate nobody vouches for.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "maj/client_maj.hpp"
#include "maj/manifeste_signe.hpp"
#include "outils/bac_a_sable.hpp"
#include "outils/serveur_maj.hpp"
#include "outils/serveur_nginx.hpp"
#include "outils/serveur_python.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reads the public key text that the tests verify against. Trailing newlines are stripped so that
// only the key characters reach obtenir_manifeste.
std::string cle_test() {
  std::string texte =
      test::lire_fichier(test::dossier_sources_tests().string() + "/cles/cle_test.pub");
  while (!texte.empty() && texte.back() == '\n') texte.pop_back();
  return texte;
}

using ManifesteNginx = test::BacASable;

TEST_F(ManifesteNginx, lit_un_depot_publie_servi_par_nginx) {
  const fs::path jeu = racine / "jeu_source", depot = racine / "depot";
  fs::create_directories(jeu / "jeu");
  fs::create_directories(jeu / "serveur");
  test::ecrire_fichier(jeu / "jeu/client", "client");
  test::ecrire_fichier(jeu / "serveur/main.py", "print('serveur')");
  // Publishes the two-file tree as build 9 through the real publishing tool, signed with the test
  // secret key. The tool's output is discarded, and only the shell exit status is checked.
  const std::string publier = std::string(VORNAL_BINAIRES) + "/vornal-publier publier " +
                              jeu.string() + " " + depot.string() + " --cle " +
                              test::dossier_sources_tests().string() +
                              "/cles/cle_test.secrete --build 9 >/dev/null";
  ASSERT_EQ(std::system(publier.c_str()), 0);

  test::ServeurNginx nginx;
  // demarrer returns an empty string when it succeeds and a reason otherwise, so comparing with ""
  // shows that reason on failure.
  ASSERT_EQ(nginx.demarrer(depot, racine / "nginx"), "");
  definir_env("VORNAL_ADRESSE", nginx.adresse());
  // The 10ms argument is the pause before the client's one re-read, kept short so the test stays
  // quick.
  const auto lu = obtenir_manifeste(client_maj(), 10ms, cle_test());
  ASSERT_TRUE(lu.has_value()) << lu.error().texte;
  EXPECT_EQ(lu->build, 9u);
  ASSERT_EQ(lu->fichiers.size(), 2u);
  // The first entry must be the game client file written above, showing that paths survive
  // publishing and serving unchanged.
  EXPECT_EQ(lu->fichiers[0].chemin, "jeu/client");

  // nginx's own 404 page for a missing signature, then a missing manifest.
  fs::remove(depot / "canal/stable/manifeste.sig");
  // Without the signature file, nginx answers with its HTML 404 page, and that body fails to
  // decode as a signature.
  EXPECT_EQ(obtenir_manifeste(client_maj(), 10ms, cle_test()).error().texte, "signature illisible");
  fs::remove(depot / "canal/stable/manifeste.json");
  // Once the manifest itself is gone, its 404 is reported as no version published yet.
  EXPECT_EQ(obtenir_manifeste(client_maj(), 10ms, cle_test()).error().texte,
            "aucune version publiee pour le moment");
}

using ManifesteHttps = test::BacASable;

TEST_F(ManifesteHttps, refuse_un_certificat_auto_signe) {
  const fs::path depot = racine / "depot", certificat = racine / "cert.pem",
                 cle = racine / "cle.pem";
  fs::create_directories(depot / "canal/stable");
  test::ecrire_fichier(depot / "canal/stable/manifeste.json",
                       R"({"format":1,"build":1,"fichiers":[]})");
  const std::string openssl =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
      "-addext subjectAltName=IP:127.0.0.1 -keyout " +
      cle.string() + " -out " + certificat.string() + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(openssl.c_str()), 0);

  test::ServeurPython serveur;
  const fs::path journal = racine / "requetes.txt";
  ASSERT_EQ(serveur.demarrer("depot_simple.py",
                             {"--dossier", depot.string(), "--journal", journal.string(),
                              "--certificat", certificat.string(), "--cle", cle.string()}),
            "");
  // Points the client at the https address of the Python server, which serves TLS with that
  // certificate and key.
  definir_env("VORNAL_ADRESSE", serveur.adresse("https"));
  const auto lu = obtenir_manifeste(client_maj(), 10ms, cle_test());
  ASSERT_FALSE(lu.has_value());
  EXPECT_TRUE(lu.error().texte.starts_with("serveur de mises a jour injoignable ("))
      << lu.error().texte;
  EXPECT_NE(lu.error().texte.find("certificate"), std::string::npos) << lu.error().texte;
  // A journal file would mean the server logged a request. Its absence shows the TLS handshake
  // failed before any HTTP request was sent.
  EXPECT_FALSE(fs::exists(journal)) << "a request went through: " << test::lire_fichier(journal);
}

}  // namespace
}  // namespace vornal
