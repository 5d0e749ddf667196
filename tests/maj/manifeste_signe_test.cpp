/*
 * Tests Ed25519 verification of the signed manifest and its fetch over HTTP. verifier_signature is
 * driven directly with the test key pair, and also with signatures built by hand from libsodium's
 * scalar and point primitives, so that the key, R and S can be chosen freely (torsion, small
 * order, unreduced S). The ObtenirManifeste fixture runs a Python depot server that writes each
 * request's path, t parameter and user agent to a journal. Its tests check both the returned text
 * and the exact request sequence: manifest then signature, with a second such pair when the client
 * re-reads. ManifesteServeurMaj uses a fault-injecting update server for size limits, deadlines,
 * oversized headers, redirect loops and TLS.
 */
#include "maj/manifeste_signe.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/version.hpp"
#include "maj/empreinte.hpp"
#include "outils/autorite_test.hpp"
#include "outils/bac_a_sable.hpp"
#include "outils/publication.hpp"
#include "outils/serveur_maj.hpp"
#include "outils/serveur_python.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Octets = std::vector<unsigned char>;
using Point = std::array<unsigned char, 32>;

// Encodes bytes as standard padded base64. ENCODED_LEN counts the NUL that sodium_bin2base64
// writes, so a 64-byte signature gets 89 slots: 88 characters plus the NUL, which is dropped.
std::string base64(const unsigned char* octets, std::size_t taille) {
  std::string texte(sodium_base64_ENCODED_LEN(taille, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(texte.data(), texte.size(), octets, taille, sodium_base64_VARIANT_ORIGINAL);
  texte.pop_back();  // the terminating NUL
  return texte;
}

// Strips both LF and CR at the end, so key files saved with either line ending compare equal to a
// freshly encoded key.
std::string sans_fin_de_ligne(std::string texte) {
  while (!texte.empty() && (texte.back() == '\n' || texte.back() == '\r')) texte.pop_back();
  return texte;
}

// The pair of tests/cles, as the publishing tool stores it.
struct PaireTest {
  // Base64 of the 32-byte public key, in the same form as the .pub file.
  std::string publique;
  // libsodium's expanded secret key (seed followed by public key), derived from the seed stored in
  // the .secrete file.
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secrete{};

  // Derives the pair from the stored seed, then checks the derived public key against
  // cle_test.pub, so the two key files cannot silently disagree.
  PaireTest() {
    // sodium_init returns 1 when already initialised and -1 only on failure, so any value of at
    // least 0 is fine.
    EXPECT_GE(sodium_init(), 0);
    const std::string graine_texte = sans_fin_de_ligne(
        test::lire_fichier(test::dossier_sources_tests().string() + "/cles/cle_test.secrete"));
    std::array<unsigned char, crypto_sign_SEEDBYTES> graine{};
    std::size_t longueur = 0;
    // Passing nullptr as the ignore set means no blank is tolerated inside the seed text, which is
    // why it is trimmed first.
    EXPECT_EQ(
        sodium_base642bin(graine.data(), graine.size(), graine_texte.data(), graine_texte.size(),
                          nullptr, &longueur, nullptr, sodium_base64_VARIANT_ORIGINAL),
        0);
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> cle{};
    crypto_sign_seed_keypair(cle.data(), secrete.data(), graine.data());
    publique = base64(cle.data(), cle.size());
    EXPECT_EQ(publique, sans_fin_de_ligne(test::lire_fichier(
                            test::dossier_sources_tests().string() + "/cles/cle_test.pub")));
  }

  // Produces a detached 64-byte signature over the exact message bytes and returns it as 88 base64
  // characters.
  std::string signer(std::string_view message) const {
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secrete.data());
    return base64(signature.data(), signature.size());
  }
};

// --- Strict verification, built from scalars so that R, S and A can be chosen.

struct Scalaire {
  // A little-endian 32-byte scalar in the layout libsodium's ed25519 scalar functions read and
  // write.
  std::array<unsigned char, 32> octets{};
};

// Computes the Ed25519 challenge k = SHA-512(R || A || M) reduced mod L, which enters the check
// [S]B = R + [k]A.
Scalaire hacher(const Point& r, const Point& a, std::string_view m) {
  crypto_hash_sha512_state etat;
  crypto_hash_sha512_init(&etat);
  crypto_hash_sha512_update(&etat, r.data(), r.size());
  crypto_hash_sha512_update(&etat, a.data(), a.size());
  crypto_hash_sha512_update(&etat, reinterpret_cast<const unsigned char*>(m.data()), m.size());
  std::array<unsigned char, 64> h{};
  crypto_hash_sha512_final(&etat, h.data());
  Scalaire k;
  // scalar_reduce folds the 64-byte hash into a 32-byte scalar below L.
  crypto_core_ed25519_scalar_reduce(k.octets.data(), h.data());
  return k;
}

// Product mod L, used with add to form S = r + k·a.
Scalaire mul(const Scalaire& x, const Scalaire& y) {
  Scalaire z;
  crypto_core_ed25519_scalar_mul(z.octets.data(), x.octets.data(), y.octets.data());
  return z;
}

Scalaire add(const Scalaire& x, const Scalaire& y) {
  Scalaire z;
  crypto_core_ed25519_scalar_add(z.octets.data(), x.octets.data(), y.octets.data());
  return z;
}

// noclamp uses the scalar bits as given. Clamping would change a and r, and S = r + k·a would no
// longer match the points.
Point fois_base(const Scalaire& s) {
  Point p{};
  EXPECT_EQ(crypto_scalarmult_ed25519_base_noclamp(p.data(), s.octets.data()), 0);
  return p;
}

// Decodes exactly 64 hex digits into a 32-byte point encoding; a malformed constant fails the
// EXPECT.
Point hex(const char* texte) {
  Point p{};
  EXPECT_EQ(sodium_hex2bin(p.data(), p.size(), texte, 64, nullptr, nullptr, nullptr), 0);
  return p;
}

// Lays out a signature as R followed by S, 32 bytes each, then base64-encodes the 64 bytes.
std::string signature_de(const Point& r, const Scalaire& s) {
  std::array<unsigned char, 64> sig{};
  std::copy(r.begin(), r.end(), sig.begin());
  std::copy(s.octets.begin(), s.octets.end(), sig.begin() + 32);
  return base64(sig.data(), sig.size());
}

const Point identite = hex("0100000000000000000000000000000000000000000000000000000000000000");
// The first test checks that this point has order exactly 8; the torsion cases rely on that.
const Point ordre_8 = hex("26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05");
// The bytes signed in the hand-built cases; no server is involved for these.
const char* const message = R"({"format":1,"build":1,"fichiers":[]})";

// Point addition; libsodium returns -1 when an input is not a valid point, which the EXPECT
// reports.
Point plus(const Point& p, const Point& q) {
  Point r{};
  EXPECT_EQ(crypto_core_ed25519_add(r.data(), p.data(), q.data()), 0);
  return r;
}

// A signature under key A = [a]B + T (T of order 8) with R = [r]B: the
// cofactorless equation holds exactly when 8 divides k, so r is drawn again
// until it does.
struct SignatureMixte {
  // Base64 key and signature, ready to pass to verifier_signature.
  std::string cle, signature;
};
SignatureMixte signer_avec_torsion(const Point& torsion) {
  Scalaire a;
  // A uniformly random scalar below L.
  crypto_core_ed25519_scalar_random(a.octets.data());
  const Point cle = plus(fois_base(a), torsion);
  while (true) {
    Scalaire r;
    crypto_core_ed25519_scalar_random(r.octets.data());
    const Point grand_r = fois_base(r);
    const Scalaire k = hacher(grand_r, cle, message);
    // The scalar is little-endian, so the low three bits of byte 0 are the low three bits of k.
    // About one draw in eight passes this divisibility check.
    if (k.octets[0] % 8 != 0) continue;
    // S = r + k·a. With 8 dividing k, [k]T is the identity and [S]B = R + [k]A holds exactly, so a
    // strict verifier must still accept this signature.
    return {base64(cle.data(), cle.size()), signature_de(grand_r, add(r, mul(k, a)))};
  }
}

// Sums ordre_8 repeatedly: after 1 to 7 additions the sum differs from the identity, and after the
// 8th it equals it. So the constant has order exactly 8, not a divisor of 8.
TEST(VerifierSignature, a_bien_un_point_d_ordre_8_pour_ses_cas) {
  ASSERT_GE(sodium_init(), 0);
  Point p = ordre_8;
  for (int i = 1; i < 8; ++i) {
    EXPECT_NE(p, identite) << i;
    p = plus(p, ordre_8);
  }
  EXPECT_EQ(p, identite);
}

// A mixed-order key, whose prime-order part carries a torsion component, is still accepted when
// the equation holds. Torsion alone in a key is not treated as grounds for refusal.
TEST(VerifierSignature, accepte_une_signature_valide_et_une_cle_d_ordre_mixte) {
  const PaireTest paire;
  EXPECT_TRUE(verifier_signature(message, paire.signer(message), paire.publique).has_value());
  const SignatureMixte mixte = signer_avec_torsion(ordre_8);
  const auto resultat = verifier_signature(message, mixte.signature, mixte.cle);
  EXPECT_TRUE(resultat.has_value()) << resultat.error().texte;
}

// Builds one valid signature from scratch, then variants that each satisfy some looser check.
// Every variant must be refused with the same text.
TEST(VerifierSignature, refuse_ce_qu_un_verificateur_laxiste_accepterait) {
  ASSERT_GE(sodium_init(), 0);
  Scalaire a, r;
  crypto_core_ed25519_scalar_random(a.octets.data());
  crypto_core_ed25519_scalar_random(r.octets.data());
  const Point cle = fois_base(a);
  const std::string cle_texte = base64(cle.data(), cle.size());
  const Point grand_r = fois_base(r);
  const Scalaire s = add(r, mul(hacher(grand_r, cle, message), a));
  // The base case must verify first, so the refusals below come from the altered parts and not
  // from a broken construction.
  ASSERT_TRUE(verifier_signature(message, signature_de(grand_r, s), cle_texte).has_value());

  // S + L names the same point but is not reduced.
  Scalaire s_plus_l = s;
  const Point l = hex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  // Byte-wise addition of l into s with carry: retenue keeps the bits above 8 for the next byte,
  // and any carry out of byte 31 is dropped.
  unsigned retenue = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    retenue += s_plus_l.octets[i] + l[i];
    s_plus_l.octets[i] = static_cast<unsigned char>(retenue);
    retenue >>= 8;
  }
  // R the identity, S = k a: [S]B - [k]A = identity = R.
  const Scalaire s_identite = mul(hacher(identite, cle, message), a);
  // The key the identity, S = r: [S]B - [k]A = [r]B = R.
  const std::string cle_identite = base64(identite.data(), identite.size());
  const std::string sig_cle_identite = signature_de(grand_r, r);
  // The key of order 8 alone, with 8 dividing k.
  const SignatureMixte petite = [&] {
    Scalaire zero{};
    while (true) {
      Scalaire r2;
      crypto_core_ed25519_scalar_random(r2.octets.data());
      const Point r2_point = fois_base(r2);
      if (hacher(r2_point, ordre_8, message).octets[0] % 8 == 0) {
        return SignatureMixte{base64(ordre_8.data(), ordre_8.size()),
                              signature_de(r2_point, add(r2, zero))};
      }
    }
  }();

  // The last case pairs the valid (R, S) with the point R itself as the key, so the challenge is
  // computed for a key the signature was not made for.
  const struct {
    const char* nom;
    std::string signature, cle;
  } cas[] = {
      {"S non reduit", signature_de(grand_r, s_plus_l), cle_texte},
      {"R d'ordre petit", signature_de(identite, s_identite), cle_texte},
      {"cle identite", sig_cle_identite, cle_identite},
      {"cle d'ordre 8", petite.signature, petite.cle},
      {"autre message", signature_de(grand_r, s), base64(fois_base(r).data(), 32)},
  };
  // Each variant must give the exact signature-refusal text, not an unreadable-key or
  // unreadable-signature error.
  for (const auto& [nom, signature, cle_cas] : cas) {
    SCOPED_TRACE(nom);
    const auto resultat = verifier_signature(message, signature, cle_cas);
    ASSERT_FALSE(resultat.has_value());
    EXPECT_EQ(resultat.error().texte, "signature invalide : mise a jour refusee");
  }
}

// Encodings that are not points, and base64 that is truncated, badly padded, over-long or empty,
// must all be reported as an invalid key rather than a bad signature.
TEST(VerifierSignature, refuse_une_cle_qui_n_est_pas_un_point) {
  const PaireTest paire;
  const std::string signature = paire.signer(message);
  const auto texte = [](const char* h) {
    const Point p = hex(h);
    return base64(p.data(), p.size());
  };
  // Beyond the three non-points: 43 characters lacks its padding, "AAAA" puts data after the
  // padding, and 42 characters plus "==" decodes to 31 bytes instead of 32.
  const std::string cles[] = {
      texte("0200000000000000000000000000000000000000000000000000000000000000"),  // y = 2: no x
      texte("f0ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"),  // y = p + 3
      texte("0100000000000000000000000000000000000000000000000000000000000080"),  // x = 0, sign 1
      paire.publique.substr(0, 43),
      paire.publique + "AAAA",
      paire.publique.substr(0, 42) + "==",
      "",
  };
  for (const std::string& cle : cles) {
    SCOPED_TRACE(cle);
    const auto resultat = verifier_signature(message, signature, cle);
    ASSERT_FALSE(resultat.has_value());
    EXPECT_EQ(resultat.error().texte, "cle publique invalide");
  }
}

// Blanks around the signature, ASCII or UTF-8 encoded Unicode, are trimmed. The text between them
// must be exact padded base64 in the standard alphabet.
TEST(VerifierSignature, ote_les_blancs_unicode_autour_et_exige_le_base64_exact) {
  const PaireTest paire;
  const std::string sig = paire.signer(message);
  for (const std::string& acceptee :
       {sig + "\n", sig + "\r\n", "  " + sig + "\t ", "\xC2\xA0" + sig + "\xE3\x80\x80",
        "\xE2\x80\xA8" + sig + "\xC2\x85"}) {
    SCOPED_TRACE(acceptee);
    const auto resultat = verifier_signature(message, acceptee, paire.publique);
    EXPECT_TRUE(resultat.has_value()) << resultat.error().texte;
  }
  // 64 bytes leave the 4 low bits of the last data character unused.
  static constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bits_non_nuls = sig;
  // Index 85 is the last data character: 86 × 6 = 516 bits carry 512. Flipping bit 0 of its
  // alphabet index sets one of the unused bits, leaving the decoded bytes unchanged, yet the text
  // must be refused.
  bits_non_nuls[85] = alphabet[alphabet.find(sig[85]) ^ 1];
  std::string url = sig;
  // Switches to the URL-safe alphabet. This is checked only when sig holds a '+' or '/', since
  // otherwise url equals sig and is valid.
  for (char& c : url) c = c == '+' ? '-' : c == '/' ? '_' : c;
  // In order: no padding, a newline inside, a wrong length, data after padding, an invalid UTF-8
  // byte, a byte order mark, an empty body, an HTML error page, and non-zero unused bits.
  const std::string refusees[] = {sig.substr(0, 86),
                                  sig.substr(0, 40) + "\n" + sig.substr(40),
                                  sig.substr(0, 84) + "A==",
                                  sig + "AAAA",
                                  "\xFF" + sig,
                                  "\xEF\xBB\xBF" + sig,  // U+FEFF is not White_Space
                                  "",
                                  "<html>404</html>",
                                  bits_non_nuls};
  for (const std::string& refusee : refusees) {
    SCOPED_TRACE(refusee);
    const auto resultat = verifier_signature(message, refusee, paire.publique);
    ASSERT_FALSE(resultat.has_value());
    EXPECT_EQ(resultat.error().texte, "signature illisible");
  }
  if (url != sig) {
    EXPECT_EQ(verifier_signature(message, url, paire.publique).error().texte,
              "signature illisible");
  }
}

// libsodium's decoder takes some bytes outside the alphabet for "/": the same
// signature bytes spelt with them are refused, in the signature and the key.
TEST(VerifierSignature, refuse_tout_octet_hors_de_l_alphabet) {
  const PaireTest paire;
  std::string document, sig;
  // Appends spaces until the signature contains "///" away from both ends. Each added space
  // changes the signed bytes, and position < 80 keeps the run clear of the padding.
  for (std::size_t blancs = 0;; ++blancs) {
    document = std::string(message) + std::string(blancs, ' ');
    sig = paire.signer(document);
    const auto position = sig.find("///");
    if (position != std::string::npos && position > 0 && position < 80) break;
  }
  // The document with its spaces must verify as is, so each refusal below comes only from the
  // respelt characters.
  ASSERT_TRUE(verifier_signature(document, sig, paire.publique).has_value());
  // Replaces only the first occurrence. find cannot fail here, because every pattern in cas is
  // "//" or "///", both present in sig.
  const auto remplacer = [](std::string texte, std::string_view quoi, std::string_view par) {
    return texte.replace(texte.find(quoi), quoi.size(), par);
  };
  // Each case swaps two or three slashes for the bytes of one character outside the base64
  // alphabet.
  const struct {
    const char* nom;
    std::string quoi, par;
  } cas[] = {
      {"e accent aigu", "//", "\xC3\xA9"}, {"euro", "///", "\xE2\x82\xAC"},
      {"octet FF", "///", "\xFF"},         {"U+00A0", "//", "\xC2\xA0"},
      {"U+2028", "///", "\xE2\x80\xA8"},
  };
  for (const auto& [nom, quoi, par] : cas) {
    SCOPED_TRACE(nom);
    const auto resultat = verifier_signature(document, remplacer(sig, quoi, par), paire.publique);
    ASSERT_FALSE(resultat.has_value());
    EXPECT_EQ(resultat.error().texte, "signature illisible");
  }

  // A key with a "/" to spell otherwise.
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> cle{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secrete{};
  std::string cle_texte;
  // Draws key pairs until the base64 key contains a '/', so there is a character to respell.
  while (cle_texte.find('/') == std::string::npos) {
    crypto_sign_keypair(cle.data(), secrete.data());
    cle_texte = base64(cle.data(), cle.size());
  }
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message),
                       std::string_view(message).size(), secrete.data());
  const std::string signature_texte = base64(signature.data(), signature.size());
  ASSERT_TRUE(verifier_signature(message, signature_texte, cle_texte).has_value());
  // Replacing one '/' with byte 0x80 must make the key unreadable, not decode to the same point.
  const auto resultat =
      verifier_signature(message, signature_texte, remplacer(cle_texte, "/", "\x80"));
  ASSERT_FALSE(resultat.has_value());
  EXPECT_EQ(resultat.error().texte, "cle publique invalide");
}

// --- The read over HTTP, against a real server on 127.0.0.1.

class ObtenirManifeste : public test::BacASable {
 protected:
  // Every test starts with an empty stable channel and a running server; tests needing other
  // options restart it through demarrer.
  void SetUp() override {
    BacASable::SetUp();
    depot = racine / "depot";
    fs::create_directories(depot / "canal/stable");
    journal = racine / "requetes.txt";
    demarrer({});
  }

  // Restarts the Python server on the same depot and journal with extra options. VORNAL_ADRESSE
  // gets a trailing slash, and the logged paths still begin with a single "/canal".
  void demarrer(std::vector<std::string> en_plus) {
    std::vector<std::string> arguments{"--dossier", depot.string(), "--journal", journal.string()};
    arguments.insert(arguments.end(), en_plus.begin(), en_plus.end());
    ASSERT_EQ(serveur.demarrer("depot_simple.py", arguments), "");
    definir_env("VORNAL_ADRESSE", serveur.adresse() + "/");
  }

  // With std::nullopt no signature file is written, so the server answers the signature request
  // with its 404.
  void publier(const std::string& manifeste, const std::optional<std::string>& signature) {
    test::ecrire_fichier(depot / "canal/stable/manifeste.json", manifeste);
    if (signature) test::ecrire_fichier(depot / "canal/stable/manifeste.sig", *signature);
  }
  void publier_signe(const std::string& manifeste) {
    // Signs exactly the manifest bytes and appends a newline to the signature, which the verifier
    // trims.
    publier(manifeste, paire.signer(manifeste) + "\n");
  }

  // Uses a 10ms pause before the re-read so that tests triggering it stay fast.
  Resultat<Manifeste> obtenir() { return obtenir_manifeste(client_maj(), 10ms, paire.publique); }

  // Each request as "chemin?t=..." with its user agent after a tab.
  std::vector<std::string> requetes() const {
    std::vector<std::string> lignes;
    // When no request arrived, the journal does not exist and the list comes back empty.
    std::istringstream entree(fs::exists(journal) ? test::lire_fichier(journal) : "");
    for (std::string ligne; std::getline(entree, ligne);) lignes.push_back(ligne);
    return lignes;
  }
  std::vector<std::string> chemins() const {
    std::vector<std::string> resultat;
    // Keeps only the path, cutting at the first '?' or tab.
    for (const std::string& ligne : requetes())
      resultat.push_back(ligne.substr(0, ligne.find_first_of("?\t")));
    return resultat;
  }
  static std::string t_de(const std::string& ligne) {
    // Takes the text between "?t=" and the tab. For example, "/x?t=123\tVornal/1" gives "123".
    // Both markers are assumed present.
    const auto debut = ligne.find("?t=") + 3;
    return ligne.substr(debut, ligne.find('\t') - debut);
  }

  const PaireTest paire;
  fs::path depot, journal;
  test::ServeurPython serveur;
};

// The request paths the journal is compared against.
const std::string json_sig = "/canal/stable/manifeste.json";
const std::string sig_sig = "/canal/stable/manifeste.sig";

// A build-12 manifest. en_plus goes right after the files array, so it must begin with a comma.
std::string manifeste_avec(const std::string& fichiers, const std::string& en_plus = "") {
  return R"({"format":1,"build":12,"patch":"1.2.0","publie":"2026-12-01","fichiers":[)" + fichiers +
         "]" + en_plus + "}";
}
// One file entry with a fixed size of 5 and the given SHA-256 hex.
std::string entree(const std::string& chemin, const std::string& empreinte) {
  return R"({"chemin":")" + chemin + R"(","taille":5,"sha256":")" + empreinte + R"("})";
}
const std::string bonne = sha256_hex("bonjour");

// Checks the parsed fields, then the wire: exactly manifest then signature, one shared t no later
// than now and above a fixed floor, and the Vornal user agent with the launcher version on every
// request.
TEST_F(ObtenirManifeste, lit_un_manifeste_signe_avec_le_meme_t_et_l_agent_vornal) {
  publier_signe(
      manifeste_avec(entree("jeu/client", bonne) + "," + entree("serveur/main.py", bonne),
                     R"(,"lanceur":{"version":"0.2.0","taille":3,"sha256":")" + bonne + R"("})"));
  const auto lu = obtenir();
  ASSERT_TRUE(lu.has_value()) << lu.error().texte;
  EXPECT_EQ(lu->build, 12u);
  EXPECT_EQ(lu->patch, "1.2.0");
  ASSERT_EQ(lu->fichiers.size(), 2u);
  EXPECT_EQ(lu->fichiers[1].chemin, "serveur/main.py");
  EXPECT_EQ(lu->lanceur->version, "0.2.0");

  const auto lignes = requetes();
  ASSERT_EQ(chemins(), (std::vector<std::string>{json_sig, sig_sig}));
  // The same t on both requests ties the signature to the manifest fetched alongside it.
  EXPECT_EQ(t_de(lignes[0]), t_de(lignes[1]));
  const auto maintenant = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
  EXPECT_LE(std::stoll(t_de(lignes[0])), maintenant);
  EXPECT_GT(std::stoll(t_de(lignes[0])), 1'700'000'000);
  for (const auto& ligne : lignes)
    EXPECT_EQ(ligne.substr(ligne.find('\t') + 1), std::string("Vornal/") + version_lanceur);
}

// Three servings differ from the signed bytes only by a trailing newline, a leading space, or
// reordered keys. Verification covers raw bytes, so each fails, and only after a second
// manifest-and-signature pair (four requests).
TEST_F(ObtenirManifeste, refuse_des_octets_changes_apres_une_seule_relecture) {
  const std::string signe = manifeste_avec(entree("jeu/client", bonne));
  const std::string signature = paire.signer(signe);
  const std::string reordonne =
      R"({"build":12,"format":1,"patch":"1.2.0","publie":"2026-12-01","fichiers":[)" +
      entree("jeu/client", bonne) + "]}";
  for (const std::string& servi : {signe + "\n", " " + signe, reordonne}) {
    SCOPED_TRACE(servi);
    // Clears the journal so each iteration's request count starts at zero.
    fs::remove(journal);
    publier(servi, signature);
    const auto lu = obtenir();
    ASSERT_FALSE(lu.has_value());
    EXPECT_EQ(lu.error().texte, "signature invalide : mise a jour refusee");
    EXPECT_EQ(chemins(), (std::vector<std::string>{json_sig, sig_sig, json_sig, sig_sig}));
  }
}

// The manifest has a trailing space, so it never verifies and a re-read happens. A pause of 1100ms
// puts that re-read in a later second, so its t must be larger.
TEST_F(ObtenirManifeste, une_relecture_prend_un_nouveau_t) {
  const std::string signe = manifeste_avec("");
  publier(signe + " ", paire.signer(signe));
  // More than a second apart, so the whole-second t must change.
  const auto lu = obtenir_manifeste(client_maj(), 1100ms, paire.publique);
  ASSERT_FALSE(lu.has_value());
  const auto lignes = requetes();
  ASSERT_EQ(lignes.size(), 4u);
  EXPECT_EQ(t_de(lignes[0]), t_de(lignes[1]));
  EXPECT_EQ(t_de(lignes[2]), t_de(lignes[3]));
  EXPECT_LT(std::stoll(t_de(lignes[0])), std::stoll(t_de(lignes[2])));
}

TEST_F(ObtenirManifeste, une_signature_sans_remplissage_est_illisible_apres_une_relecture) {
  const std::string signe = manifeste_avec("");
  // 86 characters without '=' is unreadable. That error also triggers the one re-read, hence four
  // requests.
  publier(signe, paire.signer(signe).substr(0, 86));
  const auto lu = obtenir();
  ASSERT_FALSE(lu.has_value());
  EXPECT_EQ(lu.error().texte, "signature illisible");
  EXPECT_EQ(chemins().size(), 4u);
}

TEST_F(ObtenirManifeste, une_signature_absente_donne_la_page_404_illisible) {
  // Without a signature file the server's 404 body is read as the signature and fails to decode,
  // after a re-read as well.
  publier(manifeste_avec(""), std::nullopt);
  const auto lu = obtenir();
  ASSERT_FALSE(lu.has_value());
  EXPECT_EQ(lu.error().texte, "signature illisible");
  EXPECT_EQ(chemins(), (std::vector<std::string>{json_sig, sig_sig, json_sig, sig_sig}));
}

// A 404 on the manifest ends the check after one request: no signature fetch and no re-read.
TEST_F(ObtenirManifeste, un_manifeste_absent_echoue_tout_de_suite) {
  const auto lu = obtenir();
  ASSERT_FALSE(lu.has_value());
  EXPECT_EQ(lu.error().texte, "aucune version publiee pour le moment");
  EXPECT_EQ(chemins(), std::vector<std::string>{json_sig});
}

TEST_F(ObtenirManifeste, une_autre_erreur_du_serveur_donne_son_code_et_sa_phrase) {
  publier_signe(manifeste_avec(""));
  // The code and reason phrase come from the server's status line. The 418 case shows the phrase
  // is passed through even when it is the server's placeholder text.
  for (const auto& [code, texte] :
       {std::pair{"500", "500 Internal Server Error"}, std::pair{"403", "403 Forbidden"},
        std::pair{"418", "418 <unknown status code>"}}) {
    // --erreur makes the manifest path answer with that code. The journal is cleared after the
    // restart, so only this iteration's requests count.
    demarrer({"--erreur", json_sig + "=" + code});
    fs::remove(journal);
    const auto lu = obtenir();
    ASSERT_FALSE(lu.has_value());
    EXPECT_EQ(lu.error().texte, std::string("serveur de mises a jour : erreur ") + texte);
    EXPECT_EQ(chemins(), std::vector<std::string>{json_sig});
  }
}

// A 500 on the signature is not reported as a server error: its empty body goes to verification
// like any other.
TEST_F(ObtenirManifeste, le_statut_de_la_signature_n_est_pas_examine) {
  const std::string signe = manifeste_avec("");
  publier_signe(signe);
  demarrer({"--erreur", sig_sig + "=500"});
  const auto lu = obtenir();
  ASSERT_FALSE(lu.has_value());
  EXPECT_EQ(lu.error().texte, "signature illisible");  // the empty body of the 500
}

// Both objects are redirected, and the logged order shows each redirect is followed before the
// next object is asked for.
TEST_F(ObtenirManifeste, suit_les_redirections) {
  const std::string signe = manifeste_avec("");
  test::ecrire_fichier(depot / "ailleurs.json", signe);
  test::ecrire_fichier(depot / "ailleurs.sig", paire.signer(signe));
  demarrer(
      {"--rediriger", json_sig + "=/ailleurs.json", "--rediriger", sig_sig + "=/ailleurs.sig"});
  const auto lu = obtenir();
  ASSERT_TRUE(lu.has_value()) << lu.error().texte;
  EXPECT_EQ(chemins(),
            (std::vector<std::string>{json_sig, "/ailleurs.json", sig_sig, "/ailleurs.sig"}));
}

// --tronquer makes the server close before the whole body is sent. The transport error is reported
// with no re-read; cutting the signature leaves two requests, since the manifest came first.
TEST_F(ObtenirManifeste, un_corps_coupe_rend_le_serveur_injoignable_sans_relecture) {
  publier_signe(manifeste_avec(""));
  for (const std::string& chemin : {json_sig, sig_sig}) {
    SCOPED_TRACE(chemin);
    demarrer({"--tronquer", chemin});
    fs::remove(journal);
    const auto lu = obtenir();
    ASSERT_FALSE(lu.has_value());
    EXPECT_TRUE(lu.error().texte.starts_with("serveur de mises a jour injoignable ("))
        << lu.error().texte;
    EXPECT_NE(lu.error().texte.find("990"), std::string::npos)
        << lu.error().texte;  // bytes left unread
    EXPECT_EQ(chemins().size(), chemin == json_sig ? 1u : 2u);
  }
}

TEST_F(ObtenirManifeste, passe_par_le_mandataire_de_l_environnement_sauf_exception) {
  // The depot server answers a proxied request by its full address with a 404.
  definir_env("VORNAL_ADRESSE", "http://depot.vornal.invalid");
  // NO_PROXY and no_proxy are unset so that no exception keeps the request off the proxy.
  definir_env("http_proxy", serveur.adresse());
  definir_env("NO_PROXY", std::nullopt);
  definir_env("no_proxy", std::nullopt);
  EXPECT_EQ(obtenir().error().texte, "aucune version publiee pour le moment");
  ASSERT_EQ(requetes().size(), 1u);
  EXPECT_TRUE(requetes()[0].starts_with("http://depot.vornal.invalid" + json_sig + "?t="))
      << requetes()[0];

  publier_signe(manifeste_avec(""));
  definir_env("VORNAL_ADRESSE", serveur.adresse());
  // Nothing listens on port 1, so success shows the request went direct.
  definir_env("http_proxy", "http://127.0.0.1:1");
  definir_env("NO_PROXY", "127.0.0.1");
  EXPECT_TRUE(obtenir().has_value());
}

// libcurl leaves the upper-case HTTP_PROXY alone; the client takes it for
// plain http when the lower-case one is unset, NO_PROXY still applying.
TEST_F(ObtenirManifeste, prend_aussi_http_proxy_en_majuscules) {
  publier_signe(manifeste_avec(""));
  const std::string mort = "http://127.0.0.1:1";
  const std::string mandataire = serveur.adresse();
  const struct {
    const char* nom;
    std::optional<std::string> minuscules, majuscules, exception;
    bool par_le_mandataire;
  } cas[] = {
      {"majuscules_seules", std::nullopt, mandataire, std::nullopt, true},
      {"minuscules_d_abord", mandataire, mort, std::nullopt, true},
      {"exception_no_proxy", std::nullopt, mort, "127.0.0.1", false},
  };
  // Clears every proxy variable first so that the test machine's environment cannot change which
  // path is taken.
  for (const char* nom :
       {"http_proxy", "HTTP_PROXY", "NO_PROXY", "no_proxy", "ALL_PROXY", "all_proxy"})
    definir_env(nom, std::nullopt);
  // Cases: the upper-case variable alone is used, the lower-case one wins over a dead upper-case
  // one, and NO_PROXY cancels the upper-case one.
  for (const auto& [nom, minuscules, majuscules, exception, par_le_mandataire] : cas) {
    SCOPED_TRACE(nom);
    fs::remove(journal);
    definir_env("http_proxy", minuscules);
    definir_env("HTTP_PROXY", majuscules);
    definir_env("NO_PROXY", exception);
    // Through the proxy, the depot server sees the full address of a host
    // that does not exist and answers 404.
    const std::string hote = par_le_mandataire ? "http://depot.vornal.invalid" : serveur.adresse();
    definir_env("VORNAL_ADRESSE", hote);
    const auto lu = obtenir();
    const auto lignes = requetes();
    ASSERT_FALSE(lignes.empty());
    if (par_le_mandataire) {
      EXPECT_EQ(lu.error().texte, "aucune version publiee pour le moment");
      EXPECT_TRUE(lignes[0].starts_with(hote + json_sig + "?t=")) << lignes[0];
    } else {
      EXPECT_TRUE(lu.has_value()) << lu.error().texte;
      // A direct request logs only the path, with no scheme or host.
      EXPECT_TRUE(lignes[0].starts_with(json_sig + "?t=")) << lignes[0];
    }
  }
}

// Past 4 KiB a body cannot be a signature, whatever blanks pad it.
TEST_F(ObtenirManifeste, ne_lit_pas_une_signature_au_dela_de_4_kio) {
  const std::string document = manifeste_avec("");
  const std::string signature = paire.signer(document) + "\n";
  // A 4096-byte body sits exactly at the bound and passes. 4097 is one byte over, and 1 MiB is far
  // over. The signature plus newline is 89 bytes, so 4096 gets 4007 padding spaces.
  for (const std::size_t taille : {4096u, 4097u, 1u << 20}) {
    SCOPED_TRACE(taille);
    fs::remove(journal);
    publier(document, signature + std::string(taille - signature.size(), ' '));
    const auto lu = obtenir();
    if (taille <= 4096) {
      EXPECT_TRUE(lu.has_value()) << lu.error().texte;
    } else {
      ASSERT_FALSE(lu.has_value());
      EXPECT_EQ(lu.error().texte, "signature illisible");
      EXPECT_EQ(chemins().size(), 4u);  // read once more, as any unreadable signature
    }
  }
}

TEST_F(ObtenirManifeste, un_serveur_injoignable_donne_le_texte_du_client) {
  serveur.arreter();
  for (const char* adresse : {"http://127.0.0.1:1", "http://[::1"}) {
    SCOPED_TRACE(adresse);
    definir_env("VORNAL_ADRESSE", adresse);
    const auto lu = obtenir();
    ASSERT_FALSE(lu.has_value());
    EXPECT_TRUE(lu.error().texte.starts_with("serveur de mises a jour injoignable ("))
        << lu.error().texte;
    EXPECT_TRUE(lu.error().texte.ends_with(")")) << lu.error().texte;
    EXPECT_GT(lu.error().texte.size(),
              std::string("serveur de mises a jour injoignable ()").size());
  }
}

// Formats 0 and 2 both get the update-the-launcher text, not a parse error.
TEST_F(ObtenirManifeste, n_accepte_que_le_format_1) {
  for (const char* format : {"0", "2"}) {
    const std::string document =
        std::string(R"({"format":)") + format + R"(,"build":1,"fichiers":[]})";
    publier_signe(document);
    const auto lu = obtenir();
    ASSERT_FALSE(lu.has_value());
    EXPECT_EQ(lu.error().texte, "version publiée trop récente pour ce launcher : mets-le à jour");
  }
}

// A missing build field is named along with its line. Two requests show that a validly signed but
// unparseable manifest is not re-read.
TEST_F(ObtenirManifeste, un_document_signe_mais_illisible_est_refuse_avec_sa_faute) {
  publier_signe(R"({"format":1,"fichiers":[]})");
  const auto lu = obtenir();
  ASSERT_FALSE(lu.has_value());
  EXPECT_TRUE(lu.error().texte.starts_with("manifeste illisible : ")) << lu.error().texte;
  EXPECT_NE(lu.error().texte.find("build"), std::string::npos) << lu.error().texte;
  EXPECT_NE(lu.error().texte.find("ligne 1"), std::string::npos) << lu.error().texte;
  EXPECT_EQ(chemins().size(), 2u);
}

// Each case must name the first bad entry: an upper-case hash, a refused path under serveur, a
// short launcher hash, an escaped NUL in a path, an exact duplicate, a duplicate differing only in
// case, and a path that is both file and directory. The final clean manifest shows the server and
// key still work after the failures.
TEST_F(ObtenirManifeste, nomme_la_premiere_entree_fautive) {
  const std::string autre = sha256_hex("autre");
  std::string majuscules = bonne;
  for (char& c : majuscules) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const struct {
    std::string manifeste, erreur;
  } cas[] = {
      {manifeste_avec(entree("jeu/a", bonne) + "," + entree("jeu/b", majuscules) + "," +
                      entree("outils/c", bonne)),
       "empreinte invalide dans le manifeste : " + majuscules},
      {manifeste_avec(entree("jeu/a", bonne) + "," + entree("serveur/saves/monde", majuscules)),
       "chemin refuse dans le manifeste : serveur/saves/monde"},
      {manifeste_avec(entree("jeu/a", bonne),
                      R"(,"lanceur":{"version":"1","taille":1,"sha256":"abc"})"),
       "empreinte invalide dans le manifeste : abc"},
      {manifeste_avec(entree("jeu/a\\u0000x", bonne)),
       "chemin refuse dans le manifeste : jeu/a\\u0000x"},
      // Two entries for one place: the install would write both there.
      {manifeste_avec(entree("jeu/x", bonne) + "," + entree("jeu/x", autre)),
       "manifeste illisible : chemin en double : jeu/x"},
      {manifeste_avec(entree("jeu/X", bonne) + "," + entree("jeu/x", autre)),
       "manifeste illisible : chemin en double : jeu/X, jeu/x"},
      {manifeste_avec(entree("jeu/x/a.dat", bonne) + "," + entree("jeu/x", autre)),
       "manifeste illisible : chemin a la fois fichier et dossier : jeu/x"},
  };
  for (const auto& [manifeste, erreur] : cas) {
    SCOPED_TRACE(erreur);
    publier_signe(manifeste);
    const auto lu = obtenir();
    ASSERT_FALSE(lu.has_value());
    EXPECT_EQ(lu.error().texte, erreur);
  }
  publier_signe(manifeste_avec(""));
  EXPECT_TRUE(obtenir().has_value());
}

TEST_F(ObtenirManifeste, une_cle_integree_inutilisable_echoue_sans_relecture) {
  publier_signe(manifeste_avec(""));
  // "AAAA" decodes to only 3 bytes. The key error comes after both objects are fetched (two
  // requests) and is not retried.
  const auto lu = obtenir_manifeste(client_maj(), 10ms, "AAAA");
  ASSERT_FALSE(lu.has_value());
  EXPECT_EQ(lu.error().texte, "cle publique invalide");
  EXPECT_EQ(chemins().size(), 2u);
}

TEST_F(ObtenirManifeste, une_cle_d_ordre_petit_refuse_meme_une_signature_qui_verifie_l_equation) {
  // With the identity as key, S = r satisfies [S]B - [k]A = R for any message.
  const std::string document = manifeste_avec("");
  Scalaire r;
  crypto_core_ed25519_scalar_random(r.octets.data());
  // R = [r]B with S = r makes [S]B = R + [k]A hold under the identity key. The verifier still
  // refuses it, and that refusal triggers the re-read, hence four requests.
  publier(document, signature_de(fois_base(r), r));
  const auto lu = obtenir_manifeste(client_maj(), 10ms, base64(identite.data(), identite.size()));
  ASSERT_FALSE(lu.has_value());
  EXPECT_EQ(lu.error().texte, "signature invalide : mise a jour refusee");
  EXPECT_EQ(chemins().size(), 4u);
}

// Past 256 MiB the manifest is not read further: the fetch fails with its
// own text, before any signature is asked for. Announced too long, it is not
// read at all; without a length (an endless chunked body) it is read up to
// the bound.
class ManifesteServeurMaj : public test::BacASable {
 protected:
  // Publishes an empty-files manifest before each test. The server itself is started per case
  // through serveur().
  void SetUp() override {
    BacASable::SetUp();
    depot = racine / "depot";
    test::publier_manifeste(depot, manifeste_avec(""));
  }
  // emplace replaces any earlier ServeurMaj, so each call starts a fresh server with the given
  // faults and repoints VORNAL_ADRESSE at it.
  test::ServeurMaj& serveur(const std::vector<nlohmann::json>& pannes,
                            const std::vector<std::string>& options = {}) {
    serveur_.emplace(depot, pannes, options);
    definir_env("VORNAL_ADRESSE", serveur_->adresse());
    return *serveur_;
  }
  Resultat<Manifeste> obtenir(const ClientMaj& client = client_maj()) {
    return obtenir_manifeste(client, 10ms, paire.publique);
  }

  const PaireTest paire;
  fs::path depot;
  std::optional<test::ServeurMaj> serveur_;
};

// "annonce" announces 256u << 20 = 268435456 bytes of spaces, while "sans_fin" sends chunks with
// no end. Both must stop with the size message after one request, before the signature is asked
// for.
TEST_F(ManifesteServeurMaj, s_arrete_a_256_mio_avec_son_propre_texte) {
  const struct {
    const char* nom;
    nlohmann::json panne;
  } cas[] = {
      {"annonce", {{"type", "trop"}, {"octets", 256u << 20}, {"octet", 0x20}}},
      {"morceaux_sans_fin", {{"type", "sans_fin"}}},
  };
  for (const auto& [nom, panne] : cas) {
    SCOPED_TRACE(nom);
    nlohmann::json p = panne;
    p["objet"] = "manifeste.json";
    test::ServeurMaj& s = serveur({p});
    const auto lu = obtenir();
    ASSERT_FALSE(lu.has_value());
    EXPECT_EQ(lu.error().texte, "manifeste trop grand (plus de 256 Mio)");
    EXPECT_EQ(s.requetes().size(), 1u);
  }
}

// The server stays silent for 30 s. With silence_manifeste at 1 s, the client gives up with
// libcurl's "Operation too slow" text long before that.
TEST_F(ManifesteServeurMaj, une_tete_qui_ne_vient_pas_rend_le_serveur_injoignable) {
  test::ServeurMaj& s =
      serveur({nlohmann::json{{"type", "muet"}, {"objet", "manifeste.json"}, {"secondes", 30}}});
  ClientMaj client;
  client.silence_manifeste = std::chrono::seconds(1);
  const auto lu = obtenir(client);
  ASSERT_FALSE(lu.has_value());
  EXPECT_TRUE(
      lu.error().texte.starts_with("serveur de mises a jour injoignable (Operation too slow"))
      << lu.error().texte;
  EXPECT_EQ(s.requetes().size(), 1u);
}

// The client gives up on a head too large to hold with its own text ("Out
// of memory"), after the status line: still the server's fault.
TEST_F(ManifesteServeurMaj, une_tete_geante_rend_le_serveur_injoignable) {
  for (const char* objet : {"manifeste.json", "manifeste.sig"}) {
    SCOPED_TRACE(objet);
    test::ServeurMaj& s = serveur({nlohmann::json{{"type", "entete_geant"}, {"objet", objet}}});
    const auto lu = obtenir();
    ASSERT_FALSE(lu.has_value());
    EXPECT_TRUE(lu.error().texte.starts_with("serveur de mises a jour injoignable ("))
        << lu.error().texte;
    EXPECT_TRUE(lu.error().texte.ends_with(")")) << lu.error().texte;
    // The client's "Out of memory" would blame the player's machine.
    EXPECT_EQ(lu.error().texte,
              "serveur de mises a jour injoignable (reponse invalide : en-tete trop grand)");
    // The signature's oversized header comes after a complete manifest fetch, hence two requests
    // in that case.
    EXPECT_EQ(s.requetes().size(), std::string_view(objet) == "manifeste.json" ? 1u : 2u);
  }
}

// The server redirects the manifest endlessly. libcurl stops after 10 redirects, giving 11 logged
// requests.
TEST_F(ManifesteServeurMaj, une_boucle_de_redirections_rend_le_serveur_injoignable) {
  test::ServeurMaj& s =
      serveur({nlohmann::json{{"type", "rediriger"}, {"objet", "manifeste.json"}}});
  const auto lu = obtenir();
  ASSERT_FALSE(lu.has_value());
  EXPECT_EQ(lu.error().texte,
            "serveur de mises a jour injoignable (Maximum (10) redirects followed)");
  EXPECT_EQ(s.requetes().size(), 11u) << "the first request and ten redirects";
}

// Begun on https, a request goes on over https only: the http listener a
// redirect names never sees it, whether it would have answered or not.
TEST_F(ManifesteServeurMaj, ne_quitte_pas_https_pour_http_sur_une_redirection) {
  test::AutoriteTest autorite;
  // Skips, showing the reason, when the test authority cannot be installed as trusted on this
  // machine.
  if (const std::string pourquoi =
          test::faire_confiance_a_une_autorite_de_test(racine / "tls", autorite);
      !pourquoi.empty())
    GTEST_SKIP() << pourquoi;
  // A plain-http server on the same depot, used only as a redirect target that must never be
  // contacted.
  test::ServeurMaj clair(depot);
  serveur({}, autorite.options());
  ASSERT_TRUE(obtenir().has_value()) << "the test authority is trusted";

  for (const std::string& vers : {clair.adresse() + "/canal/stable/manifeste.json",
                                  serveur_->adresse() + "/canal/stable/manifeste.json"}) {
    SCOPED_TRACE(vers);
    // One 307 redirect, either to the plain-http server (must fail as unreachable) or back to the
    // same https server (must succeed).
    serveur_->pannes({nlohmann::json{{"type", "rediriger"},
                                     {"objet", "manifeste.json"},
                                     {"fois", 1},
                                     {"code", 307},
                                     {"vers", vers}}});
    const auto lu = obtenir();
    if (vers.starts_with("https://")) {
      EXPECT_TRUE(lu.has_value()) << lu.error().texte;
    } else {
      ASSERT_FALSE(lu.has_value());
      EXPECT_TRUE(lu.error().texte.starts_with("serveur de mises a jour injoignable ("))
          << lu.error().texte;
    }
  }
  EXPECT_TRUE(clair.requetes().empty()) << clair.requetes();
}

// A manifest or signature that trickles in, or never comes, ends the check
// at the deadline as an unreachable server: the page takes its offline road.
TEST_F(ManifesteServeurMaj, un_manifeste_qui_n_en_finit_pas_echoue_au_delai) {
  // Slow 2-byte chunks with 1 s pauses on either object, or a silent manifest, all face a 1 s
  // deadline. Each must end with the same fixed no-complete-response text.
  const struct {
    const char* objet;
    nlohmann::json panne;
  } cas[] = {
      {"manifeste.json", {{"type", "lent"}, {"morceau", 2}, {"pause", 1}}},
      {"manifeste.sig", {{"type", "lent"}, {"morceau", 2}, {"pause", 1}}},
      {"manifeste.json", {{"type", "muet"}}},
  };
  for (const auto& [objet, panne] : cas) {
    SCOPED_TRACE(panne.dump() + objet);
    nlohmann::json p = panne;
    p["objet"] = objet;
    serveur({p});
    ClientMaj client = client_maj();
    client.delai_manifeste = 1s;
    const auto lu = obtenir(client);
    ASSERT_FALSE(lu.has_value());
    EXPECT_EQ(lu.error().texte,
              "serveur de mises a jour injoignable (pas de reponse complete en 1 s)");
  }
}

// Past the deadline a read that keeps its pace goes on: a large manifest on
// a slow line is not cut.
TEST_F(ManifesteServeurMaj, un_manifeste_lent_mais_regulier_passe_le_delai) {
  // Twenty entries make the manifest long enough that 100-byte chunks every 0.1 s take about 2 s.
  std::string fichiers;
  for (int i = 0; i < 20; ++i)
    fichiers += (i ? "," : "") + entree("jeu/f" + std::to_string(i), bonne);
  test::publier_manifeste(depot, manifeste_avec(fichiers));
  // About 2 s to send, twice the deadline.
  serveur({{{"type", "lent"}, {"objet", "manifeste.json"}, {"morceau", 100}, {"pause", 0.1}}});
  ClientMaj client = client_maj();
  client.delai_manifeste = 1s;
  // With debit_manifeste at 1, this steady read must go past the 1 s deadline and return all 20
  // entries.
  client.debit_manifeste = 1;
  const auto lu = obtenir(client);
  ASSERT_TRUE(lu.has_value()) << lu.error().texte;
  EXPECT_EQ(lu->fichiers.size(), 20u);
}

TEST_F(ManifesteServeurMaj, un_certificat_perime_fait_penser_a_l_horloge) {
  test::AutoriteTest autorite;
  // With -1 passed to the authority setup, the server's certificate is reported expired. The
  // client adds a hint about the computer's clock after libcurl's text.
  if (const std::string pourquoi =
          test::faire_confiance_a_une_autorite_de_test(racine / "tls", autorite, -1);
      !pourquoi.empty())
    GTEST_SKIP() << pourquoi;
  serveur({}, autorite.options());
  const auto lu = obtenir();
  ASSERT_FALSE(lu.has_value());
  EXPECT_EQ(lu.error().texte,
            "serveur de mises a jour injoignable (SSL certificate problem: certificate has "
            "expired) : la date ou l'heure de l'ordinateur est peut-etre fausse");
}

}  // namespace
}  // namespace vornal
