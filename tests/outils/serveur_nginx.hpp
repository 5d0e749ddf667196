#pragma once
// A real nginx serving a folder on 127.0.0.1, with its configuration, logs
// and temporary files in a folder of the test; stopped when the object goes.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace vornal::test {

class ServeurNginx {
 public:
  ServeurNginx() = default;
  ~ServeurNginx();
  ServeurNginx(const ServeurNginx&) = delete;
  ServeurNginx& operator=(const ServeurNginx&) = delete;

  // Serves `racine` from a free port, its files under `travail`. Empty on
  // success, else why not (with nginx's error log).
  std::string demarrer(const std::filesystem::path& racine, const std::filesystem::path& travail);
  void arreter();

  int port() const { return port_; }
  std::string adresse() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace vornal::test
