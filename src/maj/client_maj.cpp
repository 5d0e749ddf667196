#include "maj/client_maj.hpp"

#include <cstdlib>
#include <string_view>

#include "base/version.hpp"
#include "maj/constantes_maj.hpp"
#include "base/texte_utf8.hpp"

namespace vornal {

namespace {

// libcurl wants its global set-up once, before any handle and not while
// another thread uses it; a function-local static gives exactly that.
bool curl_pret() {
  static const bool pret = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return pret;
}

// libcurl reads only the lower-case http_proxy for plain http (the upper
// case can be set by a CGI request's "Proxy:" header); outside CGI the
// upper-case variable names the same proxy. NO_PROXY still applies to it.
const char* mandataire_http(std::string_view url) {
  if (!url.starts_with("http://") || std::getenv("http_proxy")) return nullptr;
  const char* valeur = std::getenv("HTTP_PROXY");
  return valeur && *valeur ? valeur : nullptr;
}

}  // namespace

std::string adresse_maj() {
  std::string adresse = adresse_maj_integree;
  if (const char* valeur = std::getenv("VORNAL_ADRESSE")) {
    const std::string_view texte = valeur;
    if (texte.starts_with("http") && utf8_valide(texte)) adresse = texte;
  }
  while (!adresse.empty() && adresse.back() == '/') adresse.pop_back();
  return adresse;
}

Resultat<RequeteCurl> ClientMaj::requete(const std::string& url) const {
  if (!curl_pret()) return Echec("client HTTP");
  RequeteCurl requete(curl_easy_init());
  if (!requete) return Echec("client HTTP");
  static const std::string agent = std::string("Vornal/") + version_lanceur;
  CURL* c = requete.get();
  const bool ok = curl_easy_setopt(c, CURLOPT_URL, url.c_str()) == CURLE_OK &&
                  curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str()) == CURLE_OK &&
                  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 15000L) == CURLE_OK &&
                  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
                  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
                  // Only the web schemes, for the first request and the redirects.
                  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                  // Requests run on worker threads: no signals for name resolution.
                  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
                  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  if (!ok) return Echec("client HTTP");
  if (const char* mandataire = mandataire_http(url);
      mandataire && curl_easy_setopt(c, CURLOPT_PROXY, mandataire) != CURLE_OK)
    return Echec("client HTTP");
  return requete;
}

ClientMaj client_maj() { return ClientMaj{}; }

}  // namespace vornal
