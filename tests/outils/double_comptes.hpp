#pragma once
// The accounts-service double of tests/serveurs/comptes.py, started on an
// ephemeral port of 127.0.0.1 for one test and killed when the object goes,
// even when the test fails.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "outils/serveur_python.hpp"

namespace vornal::test {

class DoubleComptes {
 public:
  // Fails the current test when the double does not come up. `options` go
  // to the script as they are (--certificat, --cle: HTTPS).
  explicit DoubleComptes(const std::vector<std::string>& options = {});

  bool pret() const { return serveur_.port() != 0; }
  std::string adresse() const { return serveur_.adresse(https_ ? "https" : "http"); }

  // A confirmed account (or an unconfirmed one); returns its id.
  std::int64_t creer_compte(const std::string& pseudo, const std::string& email,
                            const std::string& mot_de_passe, bool verifie = true);
  // Replaces the switches in force (see comptes.py).
  void regles(const nlohmann::json& regles);
  // The /v1 requests seen so far.
  nlohmann::json requetes();
  // The last code mailed to the address, or "" when none.
  std::string code(const std::string& email);

 private:
  std::string controle(const std::string& methode, const std::string& chemin,
                       const std::string& corps);

  ServeurPython serveur_;
  bool https_ = false;
};

}  // namespace vornal::test
