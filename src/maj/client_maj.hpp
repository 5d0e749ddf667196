#pragma once
// Access to the update server: its base address and the HTTP client of all
// update traffic (libcurl easy handles with the shared settings).

#include <curl/curl.h>

#include <memory>
#include <string>

#include "base/resultat.hpp"

namespace vornal {

// $VORNAL_ADRESSE when it begins with "http", else the built-in address;
// trailing "/" removed. Read afresh at each call.
std::string adresse_maj();

struct FermeCurl {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using RequeteCurl = std::unique_ptr<CURL, FermeCurl>;

// The update client: each request it makes carries the user agent
// "Vornal/0.1.5", a 15 s connect time-out, no whole-request time-out, and
// follows at most 10 redirects. Cheap to build; one per command or run.
class ClientMaj {
 public:
  // A new easy handle for the URL with the shared settings, or "client HTTP".
  Resultat<RequeteCurl> requete(const std::string& url) const;
};

ClientMaj client_maj();

}  // namespace vornal
