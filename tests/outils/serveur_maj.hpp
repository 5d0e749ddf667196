#pragma once
// The Python update server of tests/serveurs, started on an ephemeral port of
// 127.0.0.1 for one test and killed when the fixture ends, even on failure.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "outils/serveur_python.hpp"

namespace vornal::test {

class ServeurMaj {
 public:
  // Serves `depot`; each fault is one JSON object (see serveur_maj.py).
  // Fails the current test when the server does not come up.
  // `options` go to the script as they are (--certificat, --cle: HTTPS).
  explicit ServeurMaj(const std::filesystem::path& depot,
                      const std::vector<nlohmann::json>& pannes = {},
                      const std::vector<std::string>& options = {});
  ServeurMaj(const ServeurMaj&) = delete;
  ServeurMaj& operator=(const ServeurMaj&) = delete;

  int port() const { return processus_.port(); }
  std::string adresse() const;  // "http://127.0.0.1:PORT" (https with a certificate)

  // Replaces the faults in force.
  void pannes(const std::vector<nlohmann::json>& pannes);
  // The requests seen so far: [{"chemin": ..., "range": ... or null}].
  nlohmann::json requetes();
  // The requests for one object digest.
  std::vector<nlohmann::json> requetes_objet(const std::string& sha256);

 private:
  std::string requete(const std::string& methode, const std::string& chemin,
                      const std::string& corps);

  ServeurPython processus_;
  bool https_ = false;
};

}  // namespace vornal::test
