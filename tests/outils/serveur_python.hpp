#pragma once
// A test server written in Python (tests/serveurs/), started on 127.0.0.1 and
// killed when the object goes, even when the test fails.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vornal::test {

class ServeurPython {
 public:
  ServeurPython() = default;
  ~ServeurPython();
  ServeurPython(const ServeurPython&) = delete;
  ServeurPython& operator=(const ServeurPython&) = delete;

  // Runs python3 tests/serveurs/<script> with the arguments and reads the
  // port the script prints on its first line. Empty on success, else why not.
  std::string demarrer(const std::string& script, const std::vector<std::string>& arguments);
  void arreter();

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" (or https when asked).
  std::string adresse(const char* schema = "http") const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// Where the test sources live (tests/).
std::filesystem::path dossier_sources_tests();

// Kills the process, reaps it and forgets it; nothing for a pid below 1.
void tuer_processus(pid_t& pid);

}  // namespace vornal::test
