/*
 * Publishes signed releases into a test update repository. publier_jeu stores each file as an
 * object and builds the manifest from their sizes and hashes. It then hands the manifest to
 * publier_manifeste, which derives the signing key pair from the test seed and signs the exact
 * manifest text. That text and its base64 signature are written side by side under canal/stable.
 */
#include "outils/publication.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include "outils/bac_a_sable.hpp"
#include "outils/serveur_maj.hpp"

namespace vornal::test {

namespace fs = std::filesystem;

namespace {

std::string sans_fin_de_ligne(std::string texte) {
  // Trailing line feeds, carriage returns and spaces would make the base64 decoding fail.
  while (!texte.empty() && (texte.back() == '\n' || texte.back() == '\r' || texte.back() == ' '))
    texte.pop_back();
  return texte;
}

}  // namespace

void publier_manifeste(const fs::path& depot, const std::string& manifeste_json) {
  const std::string graine_b64 =
      sans_fin_de_ligne(lire_fichier(dossier_sources_tests() / "cles" / "cle_test.secrete"));
  unsigned char graine[crypto_sign_SEEDBYTES];
  std::size_t longueur = 0;
  // ASSERT_EQ returns from this void function on failure, so nothing is written unless the seed
  // decodes to exactly crypto_sign_SEEDBYTES bytes.
  ASSERT_EQ(sodium_base642bin(graine, sizeof graine, graine_b64.data(), graine_b64.size(), nullptr,
                              &longueur, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  ASSERT_EQ(longueur, sizeof graine);
  unsigned char publique[crypto_sign_PUBLICKEYBYTES], secrete[crypto_sign_SECRETKEYBYTES];
  // The same seed always yields the same key pair.
  crypto_sign_seed_keypair(publique, secrete, graine);
  unsigned char signature[crypto_sign_BYTES];
  // The detached signature covers the exact bytes written to manifeste.json below, so any change
  // to that text fails verification.
  crypto_sign_detached(signature, nullptr,
                       reinterpret_cast<const unsigned char*>(manifeste_json.data()),
                       manifeste_json.size(), secrete);
  // The encoded length includes the terminating nul that sodium_bin2base64 writes.
  char texte[sodium_base64_ENCODED_LEN(crypto_sign_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(texte, sizeof texte, signature, sizeof signature,
                    sodium_base64_VARIANT_ORIGINAL);
  ecrire_fichier(depot / "canal" / "stable" / "manifeste.json", manifeste_json);
  ecrire_fichier(depot / "canal" / "stable" / "manifeste.sig", std::string(texte) + "\n");
}

nlohmann::ordered_json publier_jeu(const fs::path& depot, std::uint32_t build,
                                   const std::vector<std::pair<std::string, std::string>>& fichiers,
                                   const nlohmann::ordered_json& extra) {
  // ordered_json keeps insertion order, so the dumped text and its signature come out the same
  // each run. Build 7 gives patch "1.7".
  nlohmann::ordered_json manifeste = {{"format", 1},
                                      {"build", build},
                                      {"patch", "1." + std::to_string(build)},
                                      {"publie", "aujourd'hui"},
                                      {"fichiers", nlohmann::ordered_json::array()}};
  for (const auto& [chemin, contenu] : fichiers) {
    const Objet objet = ajouter_objet(depot, contenu);
    manifeste["fichiers"].push_back(
        {{"chemin", chemin}, {"taille", objet.taille}, {"sha256", objet.sha256}});
  }
  // Extra keys are set last, replacing built keys of the same name, and the signature covers them
  // too.
  for (const auto& [cle, valeur] : extra.items()) manifeste[cle] = valeur;
  publier_manifeste(depot, manifeste.dump());
  return manifeste;
}

}  // namespace vornal::test
