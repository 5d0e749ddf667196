#pragma once
// Fetching and checking the signed manifest.

#include <chrono>
#include <cstddef>
#include <string_view>

#include "base/resultat.hpp"
#include "maj/client_maj.hpp"
#include "maj/manifeste.hpp"

namespace vornal {

// The manifest bytes read into the records; the error is the reader's text.
Resultat<Manifeste> lire_manifeste_json(std::string_view octets);

// No manifest body is read past this size.
inline constexpr std::size_t limite_manifeste = std::size_t{256} << 20;

// Every check the launcher makes on signed manifest bytes before it uses
// them: their size (at most `limite`), the reading, the format, each path and
// digest. The publisher runs the same on what it is about to publish.
Resultat<Manifeste> controler_manifeste(std::string_view octets,
                                        std::size_t limite = limite_manifeste);

// One fetch of manifeste.json and manifeste.sig with every check.
Resultat<Manifeste> lire_manifeste(const ClientMaj& client);

// lire_manifeste, retried once after `pause` (2.5 s) on a signature failure.
Resultat<Manifeste> obtenir_manifeste(
    const ClientMaj& client, std::chrono::milliseconds pause = std::chrono::milliseconds(2500));

// The same with another signing key than the built-in one (Base64 text of the
// 32-byte public key): tests and tools that sign with their own pair.
Resultat<Manifeste> lire_manifeste(const ClientMaj& client, std::string_view cle);
Resultat<Manifeste> obtenir_manifeste(const ClientMaj& client, std::chrono::milliseconds pause,
                                      std::string_view cle);

// The manifest-signing public key this program trusts, Base64 text. Each
// program links its own (maj/cle_publique.cpp): the launcher the build's key,
// the test programs the test key.
std::string_view cle_publique_maj();

// Checks the signature file's body over the manifest bytes with the key given
// as Base64 text: "cle publique invalide", "signature illisible" or
// "signature invalide : mise a jour refusee" (these two of kind `signature`).
Resultat<void> verifier_signature(std::string_view octets, std::string_view signature,
                                  std::string_view cle);

}  // namespace vornal
