#pragma once
// The accounts-service client: one libcurl handle per request, a GET with a
// form-encoded query or a POST with a compact JSON body, and the one rule that
// turns any reply into a JSON value or an ErreurCommande.

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "base/requete_http.hpp"
#include "compte/erreur_commande.hpp"

namespace vornal {

struct DelaisComptes {
  std::chrono::milliseconds connexion{8000};
  std::chrono::milliseconds total{20000};  // the whole exchange, body included
};

using ClientComptes = RequeteCurl;

// A new handle for one request: the shared settings of every HTTP request
// (base/requete_http.hpp) and the time-outs. Null only when libcurl cannot
// build one.
ClientComptes client_comptes(const DelaisComptes& delais = {});

// A reply body past this size is not read further: no reply of the service
// comes near it.
inline constexpr std::size_t taille_reponse_comptes_max = std::size_t{1} << 20;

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
// body) on a 2xx status, else the service's error or "serveur" (also for a
// body that is not one JSON value alone, a NUL byte or a size past the bound
// included).
ResultatCompte<nlohmann::json> lire_reponse_comptes(long statut, const std::string& corps);

}  // namespace vornal
