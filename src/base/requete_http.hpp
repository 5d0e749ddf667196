#pragma once
// What every HTTP request of the launcher shares, the update client's and the
// accounts client's alike: one libcurl easy handle with the user agent
// "Vornal/" + version_lanceur (base/version.hpp), http and https only, at
// most 10 redirects and never from https down to http, no signals, and the
// proxy from the environment.

#include <curl/curl.h>

#include <memory>
#include <string>

namespace vornal {

struct FermeCurl {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using RequeteCurl = std::unique_ptr<CURL, FermeCurl>;

// A new handle with the shared settings; null when libcurl cannot build one.
RequeteCurl nouvelle_requete_http();

// Points the handle at `url`, with what depends on it: the schemes a redirect
// may take (https only once the request began on https) and the proxy. Call it
// again for every new address on a reused handle. False when libcurl refuses.
bool viser(CURL* requete, const std::string& url);

}  // namespace vornal
