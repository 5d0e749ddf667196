/*
 * Creates, stores and uses the publisher's Ed25519 key pair through libsodium. creer_paire draws a
 * random seed, derives the pair from it and writes the seed and the public key as Base64 text
 * files, each through ecrire_nouveau, so neither file replaces an existing one. lire_cle_secrete
 * later reads the seed back and derives the same secret key into a CleSecrete, which signer uses
 * for detached signatures. Seed bytes and their Base64 text are zeroed with sodium_memzero as soon
 * as they have been written or decoded.
 */
#include "cles.hpp"

#include <fstream>
#include <sstream>

#include "base/texte_utf8.hpp"

namespace vornal::publier {

namespace fs = std::filesystem;

// sodium_base64_ENCODED_LEN counts the terminating NUL, so the string is sized one past the text
// and trimmed afterwards: 32 bytes give 44 characters plus the NUL, 45 in all.
std::string base64(const unsigned char* octets, std::size_t taille) {
  std::string texte(sodium_base64_ENCODED_LEN(taille, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(texte.data(), texte.size(), octets, taille, sodium_base64_VARIANT_ORIGINAL);
  texte.pop_back();  // libsodium's terminating NUL
  return texte;
}

namespace {

// Created empty and closed to others before the text goes in.
Resultat<void> ecrire_nouveau(const fs::path& chemin, const std::string& texte, bool secret) {
  std::error_code erreur;
  if (fs::exists(chemin, erreur)) return Echec(chemin.string() + " existe deja");
  std::ofstream sortie(chemin, std::ios::binary);
  if (!sortie) return Echec("impossible de creer " + chemin.string());
  // The rights are narrowed while the file is still empty, before the seed is written into it.
  if (secret) {
    fs::permissions(chemin, fs::perms::owner_read | fs::perms::owner_write, erreur);
    if (erreur) return Echec(chemin.string() + " : " + texte_erreur_systeme(erreur));
  }
  sortie << texte << '\n';
  sortie.close();
  if (!sortie) return Echec("impossible d'ecrire " + chemin.string());
  return {};
}

}  // namespace

Resultat<void> creer_paire(const fs::path& secret, const fs::path& public_) {
  // randombytes_buf and the key derivation need a successful sodium_init first.
  if (sodium_init() < 0) return Echec("libsodium indisponible");
  std::error_code erreur;
  // Both paths are checked before any key is made, so an existing public file stops the command
  // before a secret file is written.
  for (const fs::path& chemin : {secret, public_}) {
    if (fs::exists(chemin, erreur)) return Echec(chemin.string() + " existe deja");
  }
  std::array<unsigned char, crypto_sign_SEEDBYTES> graine;
  randombytes_buf(graine.data(), graine.size());
  CleSecrete cle;
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publique;
  crypto_sign_seed_keypair(publique.data(), cle.octets.data(), graine.data());
  std::string texte_graine = base64(graine.data(), graine.size());
  sodium_memzero(graine.data(), graine.size());
  auto ecrit = ecrire_nouveau(secret, texte_graine, true);
  // The text copy of the seed is zeroed whether or not the write succeeded.
  sodium_memzero(texte_graine.data(), texte_graine.size());
  if (!ecrit) return ecrit;
  return ecrire_nouveau(public_, base64(publique.data(), publique.size()), false);
}

Resultat<void> lire_cle_secrete(const fs::path& secret, CleSecrete& cle) {
  if (sodium_init() < 0) return Echec("libsodium indisponible");
  std::ifstream entree(secret, std::ios::binary);
  if (!entree) return Echec("impossible de lire la cle " + secret.string());
  std::ostringstream contenu;
  contenu << entree.rdbuf();
  std::string texte = contenu.str();
  const std::string_view graine_texte = sans_blancs(texte);
  std::array<unsigned char, crypto_sign_SEEDBYTES> graine;
  std::size_t longueur = 0;
  // The key is read only when the text is valid Base64 and decodes to exactly
  // crypto_sign_SEEDBYTES (32) bytes; a text that decodes to 31 or 33 bytes is refused as
  // unreadable.
  const bool lue = sodium_base642bin(graine.data(), graine.size(), graine_texte.data(), graine_texte.size(), nullptr,
                                     &longueur, nullptr, sodium_base64_VARIANT_ORIGINAL) == 0 &&
                   longueur == graine.size();
  sodium_memzero(texte.data(), texte.size());
  if (!lue) return Echec("cle secrete illisible : " + secret.string());
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publique;
  // The public key comes out only because the call derives both; it is dropped, and cle receives
  // the same secret key creer_paire derived from this seed.
  crypto_sign_seed_keypair(publique.data(), cle.octets.data(), graine.data());
  sodium_memzero(graine.data(), graine.size());
  return {};
}

std::string signer(std::string_view octets, const CleSecrete& cle) {
  // The 64-byte signature comes back as 88 Base64 characters.
  std::array<unsigned char, crypto_sign_BYTES> signature;
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(octets.data()),
                       octets.size(), cle.octets.data());
  return base64(signature.data(), signature.size());
}

}  // namespace vornal::publier
