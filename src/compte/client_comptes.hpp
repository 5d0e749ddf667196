#pragma once
// The accounts-service client: one libcurl handle per request, a GET with a
// form-encoded query or a POST with a compact JSON body, and the one rule that
// turns any reply into a JSON value or an ErreurCommande.

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "compte/erreur_commande.hpp"

namespace vornal {

struct DelaisComptes {
  std::chrono::milliseconds connexion{8000};
  std::chrono::milliseconds total{20000};  // the whole exchange, body included
};

struct FermeClientComptes {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using ClientComptes = std::unique_ptr<CURL, FermeClientComptes>;

// A new handle for one request: user agent "Vornal/0.1.5", the time-outs,
// at most 10 redirects, http and https only. Null only when libcurl cannot
// build one.
ClientComptes client_comptes(const DelaisComptes& delais = {});

using Paires = std::vector<std::pair<std::string, std::string>>;

// application/x-www-form-urlencoded, as the URL standard serialises it.
std::string encoder_formulaire(const Paires& paires);

ResultatCompte<nlohmann::json> requete_comptes_get(const std::string& base,
                                                   const std::string& chemin, const Paires& requete,
                                                   const DelaisComptes& delais = {});

// The body is sent compact, its keys in ascending byte order.
ResultatCompte<nlohmann::json> requete_comptes_post(const std::string& base,
                                                    const std::string& chemin,
                                                    const nlohmann::json& corps,
                                                    const DelaisComptes& delais = {});

// A reply whose body arrived whole: the parsed value (null for an empty
// body) on a 2xx status, else the service's error or "serveur".
ResultatCompte<nlohmann::json> lire_reponse_comptes(long statut, const std::string& corps);

}  // namespace vornal
