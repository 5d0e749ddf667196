#pragma once
// A sandbox for the account commands: the accounts double as VORNAL_API and
// a private Secret Service (gnome-keyring) as the credential store.
//
//   class CompteEtat : public vornal::test::BacComptes {};
//   TEST_F(CompteEtat, ...) {
//     double_.creer_compte("Alix", "alix@exemple.fr", "motdepasse1");
//     auto r = appeler("compte_connecter", {...});
//   }

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "commandes/partage.hpp"
#include "outils/bus_prive.hpp"
#include "outils/double_comptes.hpp"
#include "outils/enregistreur.hpp"

namespace vornal::test {

class BacComptes : public BacTrousseau {
 protected:
  void SetUp() override;

  // The answer of one call through the dispatcher.
  Reponse appeler(const std::string& nom,
                  const nlohmann::json& arguments = nlohmann::json::object());
  // The answer as a JSON value (result or error).
  nlohmann::json valeur(const std::string& nom,
                        const nlohmann::json& arguments = nlohmann::json::object());
  // The launcher log so far.
  std::string journal();
  std::filesystem::path fichier_compte() const { return config / "Vornal" / "compte.json"; }

  Partage partage;
  ApplicationEnregistree application;
  DoubleComptes double_;
};

}  // namespace vornal::test
