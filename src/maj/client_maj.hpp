#pragma once
// Access to the update server: its base address and the HTTP client of all
// update traffic (libcurl easy handles with the shared settings).

#include <chrono>
#include <cstdint>
#include <string>

#include "base/requete_http.hpp"
#include "base/resultat.hpp"

namespace vornal {

// $VORNAL_ADRESSE when it begins with "http", else the built-in address;
// trailing "/" removed. Read afresh at each call.
std::string adresse_maj();

// The update client: each request it makes has the shared settings of every
// HTTP request (base/requete_http.hpp), the connect time-out below and no
// whole-request time-out (downloads watch stalls themselves). Cheap to
// build; one per command or run. Tests shorten its delays.
class ClientMaj {
 public:
  // A new easy handle for the URL with the shared settings, or "client HTTP".
  Resultat<RequeteCurl> requete(const std::string& url) const;

  std::chrono::milliseconds connexion{15000};
  // A manifest or signature read gives up after this long without a byte,
  // the wait for the answer's head included (whole seconds: libcurl's unit).
  std::chrono::seconds silence_manifeste{60};
  // The read of the manifest and its signature, from its start, fails after
  // this long unless the bytes came at least at `debit_manifeste` a second
  // on average: a large manifest on a slow line is still read, a trickle or
  // a server that never ends is not.
  std::chrono::milliseconds delai_manifeste{60000};
  std::uint64_t debit_manifeste = 64 * 1024;
};

ClientMaj client_maj();

}  // namespace vornal
