// The signature file and the key text, checked over a fixed message signed
// with a fixed key pair. The first byte picks which one the rest of the
// bytes stand for. Only the one Base64 text of the true signature (within
// blanks) or of the true key may verify: there is one text per byte string.

#include <sodium.h>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  static const Paire vraie = signer();
  if (taille == 0) return 0;
  const std::string_view texte = fuzz::octets(donnees + 1, taille - 1);
  if (donnees[0] % 2 == 0) {
    const auto verifie = verifier_signature(message, texte, vraie.cle);
    if (verifie && sans_blancs(texte) != vraie.signature)
      fuzz::faute("une autre signature que la vraie est acceptee", std::string(texte));
  } else {
    const auto verifie = verifier_signature(message, vraie.signature, texte);
    if (verifie && texte != vraie.cle)
      fuzz::faute("une autre cle que la vraie est acceptee", std::string(texte));
  }
  return 0;
}
