#include "maj/manifeste_signe.hpp"

#include <openssl/x509_vfy.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <bit>
#include <thread>

#include "base/texte_utf8.hpp"
#include "maj/chemins_distincts.hpp"
#include "maj/chemins_installes.hpp"
#include "maj/statut_http.hpp"

namespace vornal {

namespace {

using Octets32 = std::array<unsigned char, 32>;

// A signature is 88 characters: a body past this is not read further.
constexpr std::size_t limite_signature = 4096;

using Horloge = std::chrono::steady_clock;

struct Reponse {
  long statut = 0;            // 0 when no response head arrived
  long verification_tls = 0;  // the certificate check's result (X509_V_OK…)
  std::string corps;
  std::size_t limite = 0;
  bool trop_long = false;  // the read stopped past `limite`
  CURLcode code = CURLE_OK;
  std::string erreur;       // the client's own text when code is not CURLE_OK
  CURL* requete = nullptr;  // while the body is read
  const ClientMaj* client = nullptr;
  Horloge::time_point debut;  // of the whole read
  std::size_t deja = 0;       // bytes the read received before this request
  bool hors_delai = false;
};

// libcurl calls it about once a second, the wait for the answer included.
int surveiller_delai(void* utilisateur, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& reponse = *static_cast<Reponse*>(utilisateur);
  const auto ecoule = Horloge::now() - reponse.debut;
  if (ecoule < reponse.client->delai_manifeste) return 0;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(ecoule).count();
  const auto attendus = static_cast<long double>(reponse.client->debit_manifeste) * ms / 1000;
  if (static_cast<long double>(reponse.deja + reponse.corps.size()) >= attendus) return 0;
  reponse.hors_delai = true;
  return 1;
}

// Growth by whole powers of two up to the limit (itself one): the last copy
// moves half the limit into a buffer of the limit, so holding a body never
// costs much more than the limit. A plain doubling would copy a buffer just
// under the limit into one twice as large.
constexpr std::size_t capacite_minimale = 64 << 10;

std::size_t ajouter_corps(char* donnees, std::size_t taille, std::size_t nombre,
                          void* utilisateur) {
  auto& reponse = *static_cast<Reponse*>(utilisateur);
  const std::size_t longueur = taille * nombre;
  if (reponse.corps.empty()) {
    curl_off_t annonce = -1;
    curl_easy_getinfo(reponse.requete, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &annonce);
    if (annonce > 0 && static_cast<std::uint64_t>(annonce) > reponse.limite) {
      reponse.trop_long = true;
      return CURL_WRITEFUNC_ERROR;  // announced too long: not worth reading
    }
    if (annonce > 0) reponse.corps.reserve(static_cast<std::size_t>(annonce));
  }
  if (longueur > reponse.limite - reponse.corps.size()) {
    reponse.trop_long = true;
    return CURL_WRITEFUNC_ERROR;  // libcurl ends the transfer with a write error
  }
  const std::size_t besoin = reponse.corps.size() + longueur;
  if (besoin > reponse.corps.capacity())
    reponse.corps.reserve(
        std::min(reponse.limite, std::bit_ceil(std::max(besoin, capacite_minimale))));
  reponse.corps.append(donnees, longueur);
  return longueur;
}

Resultat<Reponse> envoyer(const ClientMaj& client, const std::string& url, std::size_t limite,
                          Horloge::time_point debut, std::size_t deja = 0) {
  auto requete = client.requete(url);
  if (!requete) return Echec(std::move(requete.error()));
  Reponse reponse;
  reponse.limite = limite;
  reponse.client = &client;
  reponse.debut = debut;
  reponse.deja = deja;
  char tampon[CURL_ERROR_SIZE] = {};
  CURL* c = requete->get();
  reponse.requete = c;
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, tampon);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, ajouter_corps);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reponse);
  // A server that accepts the connection and then sends nothing would
  // otherwise leave the check hanging for good.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(client.silence_manifeste.count()));
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, surveiller_delai);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &reponse);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  reponse.code = curl_easy_perform(c);
  reponse.requete = nullptr;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reponse.statut);
  curl_easy_getinfo(c, CURLINFO_SSL_VERIFYRESULT, &reponse.verification_tls);
  if (reponse.hors_delai) {
    const auto secondes =
        std::chrono::duration_cast<std::chrono::seconds>(client.delai_manifeste).count();
    reponse.erreur = "pas de reponse complete en " + std::to_string(secondes) + " s";
  } else if (reponse.code != CURLE_OK) {
    reponse.erreur = texte_echec_client(reponse.code, tampon);
  }
  return reponse;
}

// No final answer came: no head at all, or redirects that did not lead to
// one (too many, or to a scheme this request may not take).
bool sans_reponse_finale(const Reponse& reponse) {
  return reponse.statut == 0 ||
         (reponse.code != CURLE_OK && reponse.statut >= 300 && reponse.statut <= 399);
}

// Whatever broke the transfer (a cut body, a head too large for the client
// to hold), it was the server's doing: the client's own text only goes in
// the braces.
Echec injoignable(const Reponse& reponse) {
  std::string texte = "serveur de mises a jour injoignable (" + reponse.erreur + ")";
  // A certificate out of its dates is most often a clock out of date.
  if (reponse.code == CURLE_PEER_FAILED_VERIFICATION &&
      (reponse.verification_tls == X509_V_ERR_CERT_HAS_EXPIRED ||
       reponse.verification_tls == X509_V_ERR_CERT_NOT_YET_VALID))
    texte += " : la date ou l'heure de l'ordinateur est peut-etre fausse";
  return Echec(std::move(texte));
}

std::uint64_t temps_requete() {
  const auto depuis_1970 = std::chrono::system_clock::now().time_since_epoch();
  const auto secondes = std::chrono::duration_cast<std::chrono::seconds>(depuis_1970).count();
  return secondes > 0 ? static_cast<std::uint64_t>(secondes) : 0;
}

// RFC 8032 decoding of a point, without judging its order: y below p, a
// square root for x, and no "negative" zero x. libsodium's own point checks
// also refuse keys outside the prime-order subgroup, which the verification
// accepts, so only its plain decode (inside crypto_core_ed25519_add) is used.
bool point_decodable(const Octets32& point) {
  bool y_canonique = (point[31] & 0x7F) != 0x7F || point[0] < 0xED;
  for (std::size_t i = 1; i < 31 && !y_canonique; ++i) y_canonique = point[i] != 0xFF;
  if (!y_canonique) return false;
  // x = 0 only for y = 1 and y = p - 1; their sign bit must be clear.
  if (point[31] & 0x80) {
    Octets32 un{}, moins_un;
    un[0] = 0x01;
    moins_un.fill(0xFF);
    moins_un[0] = 0xEC;
    moins_un[31] = 0x7F;
    Octets32 y = point;
    y[31] &= 0x7F;
    if (y == un || y == moins_un) return false;
  }
  Octets32 somme;
  return crypto_core_ed25519_add(somme.data(), point.data(), point.data()) == 0;
}

// libsodium's decoder lets some bytes outside the alphabet (non-ASCII ones)
// stand for letters: only the 64 characters and the padding pass here.
bool alphabet_base64(std::string_view texte) {
  return std::all_of(texte.begin(), texte.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
  });
}

// Standard Base64, padding required and unused bits zero, of exactly N bytes.
template <std::size_t N>
bool decoder_base64(std::string_view texte, std::array<unsigned char, N>& octets) {
  std::size_t longueur = 0;
  return alphabet_base64(texte) &&
         sodium_base642bin(octets.data(), octets.size(), texte.data(), texte.size(), nullptr,
                           &longueur, nullptr, sodium_base64_VARIANT_ORIGINAL) == 0 &&
         longueur == N;
}

Echec trop_grand(std::size_t limite) {
  return Echec("manifeste trop grand (plus de " + std::to_string(limite >> 20) + " Mio)");
}

Resultat<void> verifier_fichiers(const Manifeste& manifeste) {
  for (const Fichier& fichier : manifeste.fichiers) {
    if (auto chemin = verifier_chemin(fichier.chemin); !chemin) return chemin;
    if (fichier.sha256.hexadecimale()) continue;
    std::array<char, EmpreinteCompacte::chiffres> place;
    if (auto empreinte = verifier_empreinte(fichier.sha256.vue(place)); !empreinte)
      return empreinte;
  }
  if (manifeste.lanceur) return verifier_empreinte(manifeste.lanceur->sha256);
  return {};
}

Echec illisible(const Erreur& erreur) { return Echec("manifeste illisible : " + erreur.texte); }

constexpr const char* cle_invalide = "cle publique invalide";

}  // namespace

Resultat<Manifeste> lire_manifeste_json(std::string_view octets) {
  return json::lire_document<Manifeste>(octets);
}

Resultat<Manifeste> controler_manifeste(std::string_view octets, std::size_t limite) {
  if (octets.size() > limite) return trop_grand(limite);
  auto lu = lire_manifeste_json(octets);
  if (!lu) return illisible(lu.error());
  if (lu->format != 1)
    return Echec("version publiée trop récente pour ce launcher : mets-le à jour");
  if (auto fichiers = verifier_fichiers(*lu); !fichiers) return Echec(std::move(fichiers.error()));
  // One entry listed twice would be written with two contents in turn.
  if (auto distincts = verifier_chemins_distincts(lu->fichiers); !distincts)
    return illisible(distincts.error());
  return lu;
}

Resultat<void> verifier_signature(std::string_view octets, std::string_view signature,
                                  std::string_view cle) {
  if (sodium_init() < 0) return Echec(cle_invalide);
  Octets32 cle_octets;
  if (!decoder_base64(cle, cle_octets) || !point_decodable(cle_octets)) return Echec(cle_invalide);
  std::array<unsigned char, crypto_sign_BYTES> signature_octets;
  const std::string texte = remplacer_utf8_invalide(signature);
  if (!decoder_base64(sans_blancs(texte), signature_octets))
    return Echec(Erreur::Genre::signature, "signature illisible");
  // libsodium's verification is the strict one: S below L, R and A not of
  // small order, then the equation without the cofactor.
  const auto* message = reinterpret_cast<const unsigned char*>(octets.data());
  if (crypto_sign_verify_detached(signature_octets.data(), message, octets.size(),
                                  cle_octets.data()) != 0) {
    return Echec(Erreur::Genre::signature, "signature invalide : mise a jour refusee");
  }
  return {};
}

Resultat<Manifeste> lire_manifeste(const ClientMaj& client, std::string_view cle) {
  const std::string t = std::to_string(temps_requete());
  const std::string canal = adresse_maj() + "/canal/stable/";
  const auto debut = Horloge::now();

  auto manifeste = envoyer(client, canal + "manifeste.json?t=" + t, limite_manifeste, debut);
  if (!manifeste) return Echec(std::move(manifeste.error()));
  if (sans_reponse_finale(*manifeste) || (manifeste->code != CURLE_OK && !manifeste->trop_long))
    return injoignable(*manifeste);
  if (manifeste->statut == 404) return Echec("aucune version publiee pour le moment");
  if (manifeste->statut < 200 || manifeste->statut > 299) {
    return Echec("serveur de mises a jour : erreur " + texte_statut(manifeste->statut));
  }
  if (manifeste->trop_long) return trop_grand(limite_manifeste);

  // Whatever answers for the signature, its body is the signature text.
  auto signature = envoyer(client, canal + "manifeste.sig?t=" + t, limite_signature, debut,
                           manifeste->corps.size());
  if (!signature) return Echec(std::move(signature.error()));
  // Too long to be a signature: checked as an empty, unreadable one, after the key.
  if (signature->trop_long) signature->corps.clear();
  if (signature->code != CURLE_OK && !signature->trop_long) return injoignable(*signature);

  if (auto verifie = verifier_signature(manifeste->corps, signature->corps, cle); !verifie) {
    return Echec(std::move(verifie.error()));
  }
  return controler_manifeste(manifeste->corps);
}

Resultat<Manifeste> lire_manifeste(const ClientMaj& client) {
  return lire_manifeste(client, cle_publique_maj());
}

Resultat<Manifeste> obtenir_manifeste(const ClientMaj& client, std::chrono::milliseconds pause,
                                      std::string_view cle) {
  auto resultat = lire_manifeste(client, cle);
  if (resultat || resultat.error().genre != Erreur::Genre::signature) return resultat;
  // A publication caught between its two files settles within moments.
  std::this_thread::sleep_for(pause);
  return lire_manifeste(client, cle);
}

Resultat<Manifeste> obtenir_manifeste(const ClientMaj& client, std::chrono::milliseconds pause) {
  return obtenir_manifeste(client, pause, cle_publique_maj());
}

}  // namespace vornal
