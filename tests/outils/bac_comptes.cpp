/*
 * Extends the keyring sandbox for account commands: SetUp points VORNAL_API at the accounts
 * double, and each call goes through the dispatcher with the shared state and recording
 * application.
 */
#include "outils/bac_comptes.hpp"

namespace vornal::test {

void BacComptes::SetUp() {
  BacTrousseau::SetUp();
  if (IsSkipped()) return;
  ASSERT_TRUE(double_.pret());
  definir_env("VORNAL_API", double_.adresse());
}

Reponse BacComptes::appeler(const std::string& nom, const nlohmann::json& arguments) {
  const auto r = test::appeler(partage, application, nom, arguments);
  EXPECT_TRUE(r.reconnu) << nom;
  EXPECT_TRUE(r.reponse) << nom;
  // A missing answer becomes a failed Reponse holding a JSON string, so valeur can still parse it.
  return r.reponse.value_or(Reponse{false, "\"pas de reponse\""});
}

nlohmann::json BacComptes::valeur(const std::string& nom, const nlohmann::json& arguments) {
  return nlohmann::json::parse(appeler(nom, arguments).json);
}

std::string BacComptes::journal() { return lire_fichier(config / "Vornal" / "journal.txt"); }

}  // namespace vornal::test
