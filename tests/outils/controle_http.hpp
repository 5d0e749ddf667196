#pragma once
// One request to a test server's control endpoints (no proxy, 20 s bound);
// a transfer failure or an answer of 400 and above fails the current test.

#include <string>

namespace vornal::test {

std::string requete_controle(const std::string& methode, const std::string& url,
                             const std::string& corps = "");

}  // namespace vornal::test
