/*
 * Builds the update server's base address from the environment or the built-in value, and gives
 * each update request a fresh libcurl handle with the client's connect time-out.
 */
#include "maj/client_maj.hpp"

#include <cstdlib>
#include <string_view>

#include "base/texte_utf8.hpp"
#include "maj/constantes_maj.hpp"

namespace vornal {

std::string adresse_maj() {
  std::string adresse = adresse_maj_integree;
  if (const char* valeur = std::getenv("VORNAL_ADRESSE")) {
    const std::string_view texte = valeur;
    // A value that is not valid UTF-8 is ignored like one not starting with "http", and the
    // built-in address is kept.
    if (texte.starts_with("http") && utf8_valide(texte)) adresse = texte;
  }
  while (!adresse.empty() && adresse.back() == '/') adresse.pop_back();
  return adresse;
}

Resultat<RequeteCurl> ClientMaj::requete(const std::string& url) const {
  RequeteCurl requete = nouvelle_requete_http();
  if (!requete || !viser(requete.get(), url) ||
      curl_easy_setopt(requete.get(), CURLOPT_CONNECTTIMEOUT_MS,
                       static_cast<long>(connexion.count())) != CURLE_OK)
    return Echec("client HTTP");
  return requete;
}

ClientMaj client_maj() { return ClientMaj{}; }

}  // namespace vornal
