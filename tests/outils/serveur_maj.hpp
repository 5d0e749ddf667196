#pragma once
// The Python update server of tests/serveurs, started on an ephemeral port of
// 127.0.0.1 for one test and killed when the fixture ends, even on failure.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vornal::test {

class ServeurMaj {
 public:
  // Serves `depot`; each fault is one JSON object (see serveur_maj.py).
  // Fails the current test when the server does not come up.
  explicit ServeurMaj(const std::filesystem::path& depot, const std::vector<nlohmann::json>& pannes = {});
  ~ServeurMaj();
  ServeurMaj(const ServeurMaj&) = delete;
  ServeurMaj& operator=(const ServeurMaj&) = delete;

  bool pret() const { return port_ != 0; }
  int port() const { return port_; }
  std::string adresse() const;  // "http://127.0.0.1:PORT"

  // Replaces the faults in force.
  void pannes(const std::vector<nlohmann::json>& pannes);
  // The requests seen so far: [{"chemin": ..., "range": ... or null}].
  nlohmann::json requetes();
  // The requests for one object digest.
  std::vector<nlohmann::json> requetes_objet(const std::string& sha256);

 private:
  std::string requete(const std::string& methode, const std::string& chemin, const std::string& corps);

  pid_t pid_ = -1;
  int port_ = 0;
};

// Where the test sources live (tests/).
std::filesystem::path dossier_sources_tests();

}  // namespace vornal::test
