#pragma once
// The publisher's Ed25519 key pair, stored as Base64 texts: the 32-byte seed
// in the secret file, the 32-byte public key in the public one.

#include <sodium.h>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/resultat.hpp"

namespace vornal::publier {

struct CleSecrete {
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> octets{};
  ~CleSecrete() { sodium_memzero(octets.data(), octets.size()); }
};

std::string base64(const unsigned char* octets, std::size_t taille);

// Makes a new pair; refuses to replace an existing file.
Resultat<void> creer_paire(const std::filesystem::path& secret, const std::filesystem::path& public_);

Resultat<void> lire_cle_secrete(const std::filesystem::path& secret, CleSecrete& cle);

// The detached signature of the bytes, Base64 text of its 64 bytes.
std::string signer(std::string_view octets, const CleSecrete& cle);

}  // namespace vornal::publier
