#include "maj/empreinte.hpp"

#include <openssl/evp.h>

namespace vornal {

namespace {

struct FermeContexte {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Fetched once: the implicit fetch of EVP_sha256() at every init costs a
// store lookup per file, noticeable over many small files.
const EVP_MD* algorithme() {
  static const EVP_MD* const md = [] {
    const EVP_MD* trouve = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return trouve ? trouve : EVP_sha256();
  }();
  return md;
}

}  // namespace

struct Sha256::Etat {
  std::unique_ptr<EVP_MD_CTX, FermeContexte> contexte{EVP_MD_CTX_new()};
};

// OpenSSL only fails these calls on allocation failure, which the rest of
// the program does not survive either; a failed init leaves a null context.
Sha256::Sha256() : etat_(std::make_unique<Etat>()) {
  if (etat_->contexte) EVP_DigestInit_ex(etat_->contexte.get(), algorithme(), nullptr);
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::ajouter(const void* octets, std::size_t taille) {
  if (etat_ && etat_->contexte && taille > 0)
    EVP_DigestUpdate(etat_->contexte.get(), octets, taille);
}

std::string Sha256::terminer() {
  unsigned char brut[EVP_MAX_MD_SIZE];
  unsigned int longueur = 0;
  if (!etat_ || !etat_->contexte || EVP_DigestFinal_ex(etat_->contexte.get(), brut, &longueur) != 1)
    return {};
  static constexpr char chiffres[] = "0123456789abcdef";
  std::string texte(2 * longueur, '0');
  for (unsigned int i = 0; i < longueur; ++i) {
    texte[2 * i] = chiffres[brut[i] >> 4];
    texte[2 * i + 1] = chiffres[brut[i] & 0x0F];
  }
  // Ready for a new computation, so one object can hash file after file.
  EVP_DigestInit_ex(etat_->contexte.get(), algorithme(), nullptr);
  return texte;
}

std::string sha256_hex(std::string_view octets) {
  Sha256 calcul;
  calcul.ajouter(octets.data(), octets.size());
  return calcul.terminer();
}

}  // namespace vornal
