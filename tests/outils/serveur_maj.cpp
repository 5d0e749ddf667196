#include "outils/serveur_maj.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>

namespace vornal::test {

namespace fs = std::filesystem;

namespace {

std::size_t recevoir(char* donnees, std::size_t taille, std::size_t n, void* sortie) {
  static_cast<std::string*>(sortie)->append(donnees, taille * n);
  return taille * n;
}

}  // namespace

ServeurMaj::ServeurMaj(const fs::path& depot, const std::vector<nlohmann::json>& pannes) {
  std::vector<std::string> arguments{depot.string()};
  for (const auto& p : pannes) {
    arguments.emplace_back("--panne");
    arguments.push_back(p.dump());
  }
  const std::string erreur = processus_.demarrer("serveur_maj.py", arguments);
  if (!erreur.empty()) ADD_FAILURE() << erreur;
}

std::string ServeurMaj::adresse() const { return processus_.adresse(); }

std::string ServeurMaj::requete(const std::string& methode, const std::string& chemin, const std::string& corps) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> c(curl_easy_init(), &curl_easy_cleanup);
  std::string reponse;
  const std::string url = adresse() + chemin;
  curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(c.get(), CURLOPT_CUSTOMREQUEST, methode.c_str());
  if (methode == "POST") {
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, corps.c_str());
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(corps.size()));
  }
  curl_easy_setopt(c.get(), CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, &recevoir);
  curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &reponse);
  curl_easy_setopt(c.get(), CURLOPT_TIMEOUT, 20L);
  const CURLcode code = curl_easy_perform(c.get());
  EXPECT_EQ(code, CURLE_OK) << "controle du serveur : " << curl_easy_strerror(code);
  return reponse;
}

void ServeurMaj::pannes(const std::vector<nlohmann::json>& pannes) {
  requete("POST", "/_controle/pannes", nlohmann::json(pannes).dump());
}

nlohmann::json ServeurMaj::requetes() {
  const std::string texte = requete("GET", "/_controle/requetes", "");
  return nlohmann::json::parse(texte, nullptr, false);
}

std::vector<nlohmann::json> ServeurMaj::requetes_objet(const std::string& sha256) {
  std::vector<nlohmann::json> resultat;
  for (const auto& r : requetes())
    if (r.value("chemin", "") == "/fichiers/" + sha256) resultat.push_back(r);
  return resultat;
}

}  // namespace vornal::test
