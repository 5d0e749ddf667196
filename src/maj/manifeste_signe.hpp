#pragma once
// Fetching and checking the signed manifest.

#include <chrono>

#include "main/resultat.hpp"
#include "maj/client_maj.hpp"
#include "maj/manifeste.hpp"

namespace vornal {

// The manifest bytes read into the records; the error is the reader's text.
Resultat<Manifeste> lire_manifeste_json(std::string_view octets);

// One fetch of manifeste.json and manifeste.sig with every check.
Resultat<Manifeste> lire_manifeste(const ClientMaj& client);

// lire_manifeste, retried once after `pause` (2.5 s) on a signature failure.
Resultat<Manifeste> obtenir_manifeste(const ClientMaj& client,
                                      std::chrono::milliseconds pause = std::chrono::milliseconds(2500));

}  // namespace vornal
