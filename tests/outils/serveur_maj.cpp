/*
 * Drives the Python update server for one test: the constructor turns the depot, each fault and
 * the options into arguments for serveur_maj.py, and the other methods reach it through its
 * /_controle/ paths. https_ is fixed from whether --certificat is among the options and picks the
 * scheme of every address.
 */
#include "outils/serveur_maj.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "outils/controle_http.hpp"

namespace vornal::test {

namespace fs = std::filesystem;

ServeurMaj::ServeurMaj(const fs::path& depot, const std::vector<nlohmann::json>& pannes,
                       const std::vector<std::string>& options)
    : https_(std::find(options.begin(), options.end(), "--certificat") != options.end()) {
  // Argument order: the depot first, then the options as given, then one --panne pair per fault,
  // each fault as compact JSON text.
  std::vector<std::string> arguments{depot.string()};
  arguments.insert(arguments.end(), options.begin(), options.end());
  for (const auto& p : pannes) {
    arguments.emplace_back("--panne");
    arguments.push_back(p.dump());
  }
  const std::string erreur = processus_.demarrer("serveur_maj.py", arguments);
  if (!erreur.empty()) ADD_FAILURE() << erreur;
}

std::string ServeurMaj::adresse() const { return processus_.adresse(https_ ? "https" : "http"); }

std::string ServeurMaj::requete(const std::string& methode, const std::string& chemin,
                                const std::string& corps) {
  return requete_controle(methode, adresse() + chemin, corps);
}

void ServeurMaj::pannes(const std::vector<nlohmann::json>& pannes) {
  requete("POST", "/_controle/pannes", nlohmann::json(pannes).dump());
}

nlohmann::json ServeurMaj::requetes() {
  const std::string texte = requete("GET", "/_controle/requetes", "");
  // Parsed with exceptions off, so a reply that is not JSON yields a discarded value instead of
  // throwing.
  return nlohmann::json::parse(texte, nullptr, false);
}

std::vector<nlohmann::json> ServeurMaj::requetes_objet(const std::string& sha256) {
  std::vector<nlohmann::json> resultat;
  for (const auto& r : requetes())
    if (r.value("chemin", "") == "/fichiers/" + sha256) resultat.push_back(r);
  return resultat;
}

}  // namespace vornal::test
