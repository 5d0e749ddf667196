// The signature file and the key text, checked over a fixed message signed
// with a fixed key pair: given whole, or as an edit of the true text (the
// first byte says which). Only the one Base64 text of the true signature
// (within blanks) or of the true key may verify: one text per byte string.

#include <sodium.h>

#include <algorithm>
#include <array>
#include <string>

#include "base/texte_utf8.hpp"
#include "faute.hpp"
#include "maj/manifeste_signe.hpp"

using namespace vornal;

namespace {

constexpr std::string_view message = R"({"format":1,"build":7,"fichiers":[]})";

struct Paire {
  std::string cle;
  std::string signature;
};

std::string base64(const unsigned char* octets, std::size_t taille) {
  std::string texte(sodium_base64_encoded_len(taille, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(texte.data(), texte.size(), octets, taille, sodium_base64_VARIANT_ORIGINAL);
  texte.pop_back();  // the final NUL
  return texte;
}

Paire signer() {
  if (sodium_init() < 0) fuzz::faute("sodium_init");
  std::array<unsigned char, crypto_sign_SEEDBYTES> graine{};
  for (std::size_t i = 0; i < graine.size(); ++i) graine[i] = static_cast<unsigned char>(i * 7 + 1);
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publique;
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secrete;
  crypto_sign_seed_keypair(publique.data(), secrete.data(), graine.data());
  std::array<unsigned char, crypto_sign_BYTES> signature;
  crypto_sign_detached(signature.data(), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       secrete.data());
  return {base64(publique.data(), publique.size()), base64(signature.data(), signature.size())};
}

// The true text with `n` characters from `position` replaced by `par`.
std::string remplacer(const std::string& vrai, std::size_t position, std::size_t n,
                      std::string_view par) {
  std::string texte = vrai;
  position %= texte.size();
  texte.replace(position, std::min(n, texte.size() - position), par);
  return texte;
}

void essayer(const Paire& vraie, bool cle, std::string_view texte) {
  if (!cle) {
    if (verifier_signature(message, texte, vraie.cle) && sans_blancs(texte) != vraie.signature)
      fuzz::faute("une autre signature que la vraie est acceptee", texte);
  } else if (verifier_signature(message, vraie.signature, texte) && texte != vraie.cle) {
    fuzz::faute("une autre cle que la vraie est acceptee", texte);
  }
}

}  // namespace

// First byte: bit 0 picks the key (else the signature); bit 1 makes the rest
// stand for an edit of the true text (its position, how many characters go,
// then what replaces them) rather than a whole text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  static const Paire vraie = signer();
  if (taille == 0) return 0;
  const bool cle = donnees[0] & 1;
  const std::string_view reste = fuzz::octets(donnees + 1, taille - 1);
  if (!(donnees[0] & 2)) {
    essayer(vraie, cle, reste);
  } else if (reste.size() >= 2) {
    const std::string& vrai = cle ? vraie.cle : vraie.signature;
    essayer(vraie, cle,
            remplacer(vrai, static_cast<unsigned char>(reste[0]),
                      static_cast<unsigned char>(reste[1]) % 4, reste.substr(2)));
  }
  return 0;
}
