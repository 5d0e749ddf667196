/*
 * Checks the SHA-256 helpers. sha256_hex hashes one whole string. Sha256 takes data piece by piece
 * through ajouter, and terminer returns the hex digest and starts the object over.
 */
#include "maj/empreinte.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vornal {
namespace {

// Known answers of FIPS 180-2.
TEST(Sha256, donne_les_empreintes_de_reference) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Sha256, calcule_en_morceaux_comme_en_une_fois_et_se_reutilise) {
  const std::string million(1'000'000, 'a');
  Sha256 calcul;
  // One million bytes in 4096-byte pieces: 244 full pieces, then a last piece of 576 bytes, which
  // std::min keeps inside the string.
  for (std::size_t i = 0; i < million.size(); i += 4096) {
    calcul.ajouter(million.data() + i, std::min<std::size_t>(4096, million.size() - i));
  }
  EXPECT_EQ(calcul.terminer(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // After terminer the object hashes from scratch, so "abc" gives its own reference digest with
  // nothing left over from the million bytes.
  calcul.ajouter("abc", 3);
  EXPECT_EQ(calcul.terminer(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace vornal
