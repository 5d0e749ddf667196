/*
 * Drives the accounts double: the constructor starts comptes.py through ServeurPython, and each
 * helper sends a request to its /_controle endpoints via requete_controle. JSON replies are parsed
 * without exceptions, so a malformed reply becomes a discarded value that each caller checks.
 */
#include "outils/double_comptes.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "outils/controle_http.hpp"

namespace vornal::test {

DoubleComptes::DoubleComptes(const std::vector<std::string>& options)
    : https_(std::find(options.begin(), options.end(), "--certificat") != options.end()) {
  const std::string erreur = serveur_.demarrer("comptes.py", options);
  // A failed start is a non-fatal failure; pret() then reports false.
  EXPECT_EQ(erreur, "");
}

std::string DoubleComptes::controle(const std::string& methode, const std::string& chemin,
                                    const std::string& corps) {
  return requete_controle(methode, adresse() + chemin, corps);
}

std::int64_t DoubleComptes::creer_compte(const std::string& pseudo, const std::string& email,
                                         const std::string& mot_de_passe, bool verifie) {
  const nlohmann::json corps = {
      {"pseudo", pseudo}, {"email", email}, {"mot_de_passe", mot_de_passe}, {"verifie", verifie}};
  const auto reponse =
      nlohmann::json::parse(controle("POST", "/_controle/comptes", corps.dump()), nullptr, false);
  // The created account's id, or 0 when the reply is not an object or has no "id".
  return reponse.is_object() ? reponse.value("id", std::int64_t{0}) : 0;
}

void DoubleComptes::regles(const nlohmann::json& regles) {
  controle("POST", "/_controle/regles", regles.dump());
}

nlohmann::json DoubleComptes::requetes() {
  return nlohmann::json::parse(controle("GET", "/_controle/requetes", ""), nullptr, false);
}

std::string DoubleComptes::code(const std::string& email) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> c(curl_easy_init(), &curl_easy_cleanup);
  // Percent-encodes the address for the query, e.g. "a+b@x" becomes "a%2Bb%40x". The result is
  // freed with curl_free right after it is copied.
  char* encode = curl_easy_escape(c.get(), email.c_str(), static_cast<int>(email.size()));
  const std::string chemin = std::string("/_controle/code?email=") + encode;
  curl_free(encode);
  const auto reponse = nlohmann::json::parse(controle("GET", chemin, ""), nullptr, false);
  // "" when the reply is not an object or its "code" is missing or not a string.
  if (!reponse.is_object() || !reponse["code"].is_string()) return "";
  return reponse["code"].get<std::string>();
}

}  // namespace vornal::test
