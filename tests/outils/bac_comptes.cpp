#include "outils/bac_comptes.hpp"

#include "compte/jeton.hpp"
#include "outils/bus_prive.hpp"

namespace vornal::test {

void BacComptes::SetUp() {
  BacASable::SetUp();
  const EtatBus bus = bus_prive(GenreBus::trousseau);
  if (!bus.pret) GTEST_SKIP() << bus.raison;
  ASSERT_TRUE(double_.pret());
  definir_env("VORNAL_API", double_.adresse());
  effacer_jeton();  // the keyring outlives a test when one process runs several
}

Reponse BacComptes::appeler(const std::string& nom, const nlohmann::json& arguments) {
  const auto r = test::appeler(partage, application, nom, arguments);
  EXPECT_TRUE(r.reconnu) << nom;
  EXPECT_TRUE(r.reponse) << nom;
  return r.reponse.value_or(Reponse{false, "\"pas de reponse\""});
}

nlohmann::json BacComptes::valeur(const std::string& nom, const nlohmann::json& arguments) {
  return nlohmann::json::parse(appeler(nom, arguments).json);
}

std::string BacComptes::journal() { return lire_fichier(config / "Vornal" / "journal.txt"); }

}  // namespace vornal::test
