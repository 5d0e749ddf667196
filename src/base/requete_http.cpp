#include "base/requete_http.hpp"

#include <cstdlib>
#include <string_view>

#include "base/version.hpp"

namespace vornal {

namespace {

// libcurl wants its global set-up once, before any handle and not while
// another thread uses it; a function-local static gives exactly that.
bool curl_pret() {
  static const bool pret = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return pret;
}

bool commence_par(std::string_view texte, std::string_view debut) {
  if (texte.size() < debut.size()) return false;
  for (std::size_t i = 0; i < debut.size(); ++i) {
    const char c = texte[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != debut[i]) return false;
  }
  return true;
}

// libcurl reads only the lower-case http_proxy for plain http (the upper
// case can be set by a CGI request's "Proxy:" header); outside CGI the
// upper-case variable names the same proxy. NO_PROXY still applies to it.
const char* mandataire_http(std::string_view url) {
  if (!commence_par(url, "http://") || std::getenv("http_proxy")) return nullptr;
  const char* valeur = std::getenv("HTTP_PROXY");
  return valeur && *valeur ? valeur : nullptr;
}

}  // namespace

RequeteCurl nouvelle_requete_http() {
  if (!curl_pret()) return nullptr;
  RequeteCurl requete(curl_easy_init());
  if (!requete) return nullptr;
  static const std::string agent = std::string("Vornal/") + version_lanceur;
  CURL* c = requete.get();
  const bool ok = curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str()) == CURLE_OK &&
                  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
                  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
                  // Only the web schemes, for the first request and the redirects.
                  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                  // Requests run on worker threads: no signals for name resolution.
                  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
                  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  if (!ok) return nullptr;
  return requete;
}

bool viser(CURL* requete, const std::string& url) {
  // A request begun on https never goes on in the clear: a redirect to http
  // would hand the body (a password) and the answer to anyone on the way.
  const char* redirections = commence_par(url, "https://") ? "https" : "http,https";
  // Null gives back libcurl's own reading of the environment.
  return curl_easy_setopt(requete, CURLOPT_URL, url.c_str()) == CURLE_OK &&
         curl_easy_setopt(requete, CURLOPT_REDIR_PROTOCOLS_STR, redirections) == CURLE_OK &&
         curl_easy_setopt(requete, CURLOPT_PROXY, mandataire_http(url)) == CURLE_OK;
}

}  // namespace vornal
