#pragma once
// HTTPS on 127.0.0.1 with a certificate the clients really check: a test
// authority signs the server's certificate, and this process alone trusts
// it, in a private mount namespace where the system's bundle of authorities
// is the test authority's certificate.

#include <filesystem>
#include <string>
#include <vector>

namespace vornal::test {

struct AutoriteTest {
  std::filesystem::path certificat;  // the server's, for 127.0.0.1
  std::filesystem::path cle;

  // The options that make a test server speak HTTPS with it.
  std::vector<std::string> options() const {
    return {"--certificat", certificat.string(), "--cle", cle.string()};
  }
};

// Makes the authority and the server's certificate under `dossier` and makes
// the authority trusted. Call it first in a test, before any thread starts
// (a mount namespace is the whole process's). Empty on success, else why
// not, for a skip. The server's certificate is valid for `jours` days from
// now (-1: it expired a day ago).
std::string faire_confiance_a_une_autorite_de_test(const std::filesystem::path& dossier,
                                                   AutoriteTest& autorite, int jours = 2);

}  // namespace vornal::test
