// The delays the program runs with. Every other test shortens them, so this
// table alone sees a default that changed.

#include <gtest/gtest.h>

#include <chrono>

#include "compte/client_comptes.hpp"
#include "maj/client_maj.hpp"
#include "maj/parametres_maj.hpp"
#include "plateforme/fichiers.hpp"

namespace vornal {
namespace {

using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;

TEST(DelaisParDefaut, sont_ceux_du_programme) {
  const ParametresMaj maj;
  // Built with client_maj() rather than as a bare ClientMaj, so the defaults checked are the ones
  // that factory sets.
  const ClientMaj client = client_maj();
  const DelaisComptes comptes;
  // Each row pairs a delay with its expected value and a name that is printed on failure. One loop
  // can then check the whole table and say which entry changed.
  const struct {
    const char* nom;
    ms valeur, attendue;
  } cas[] = {
      {"pause avant la relecture d'un manifeste mal signe", maj.pause_signature, 2500ms},
      {"attente avant la tentative 2", maj.attentes[0], 2s},
      {"attente avant la tentative 3", maj.attentes[1], 4s},
      {"attente avant la tentative 4", maj.attentes[2], 8s},
      {"corps sans donnees", maj.sans_donnees, 45s},
      {"attente de la tete d'une reponse", maj.attente_entete, 45s},
      {"cadence de la progression", maj.intervalle_progression, 250ms},
      {"ecart entre deux ecritures de l'etat", maj.intervalle_etat, 250ms},
      {"connexion du client de mises a jour", client.connexion, 15s},
      {"silence d'une lecture du manifeste", client.silence_manifeste, 60s},
      {"connexion du client des comptes", comptes.connexion, 8s},
      {"echange entier du client des comptes", comptes.total, 20s},
  };
  for (const auto& [nom, valeur, attendue] : cas) EXPECT_EQ(valeur, attendue) << nom;
  EXPECT_EQ(maj.transferts_max, 4u);
  // Three waits, one before each retry, so there is a first try and three retries.
  EXPECT_EQ(maj.attentes.size(), 3u) << "four attempts";
  using Requete = std::optional<std::uint64_t> (*)(const std::filesystem::path&);
  // target returns null unless the std::function holds exactly a plain function pointer of this
  // type. A lambda or any other callable therefore fails the ASSERT before the pointer is
  // compared.
  const auto* espace = maj.espace_libre.target<Requete>();
  ASSERT_NE(espace, nullptr);
  EXPECT_EQ(*espace, &plateforme::espace_libre) << "the real free-space query";
}

}  // namespace
}  // namespace vornal
