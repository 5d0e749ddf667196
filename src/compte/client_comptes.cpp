#include "compte/client_comptes.hpp"

#include <memory>
#include <optional>

#include "json/ecriture.hpp"
#include "json/valeur_bornee.hpp"

namespace vornal {

namespace {

struct Corps {
  std::string octets;
  bool trop_long = false;  // the read stopped at the bound
};

std::size_t recevoir(char* octets, std::size_t taille, std::size_t nombre, void* utilisateur) {
  auto& corps = *static_cast<Corps*>(utilisateur);
  const std::size_t longueur = taille * nombre;
  // Past the bound the transfer stops: the reply is "serveur" unread.
  if (longueur > taille_reponse_comptes_max - corps.octets.size()) {
    corps.trop_long = true;
    return CURL_WRITEFUNC_ERROR;
  }
  corps.octets.append(octets, longueur);
  return longueur;
}

struct FermeEntetes {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

struct FermeUrl {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// "scheme://host:port" of an absolute URL, the port filled in from the
// scheme; none when the URL does not parse.
std::optional<std::string> origine(const std::string& url) {
  std::unique_ptr<CURLU, FermeUrl> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  std::string texte;
  for (const auto& [partie, options] :
       {std::pair{CURLUPART_SCHEME, 0u}, std::pair{CURLUPART_HOST, 0u},
        std::pair{CURLUPART_PORT, static_cast<unsigned>(CURLU_DEFAULT_PORT)}}) {
    char* valeur = nullptr;
    if (curl_url_get(u.get(), partie, &valeur, options) != CURLUE_OK) return std::nullopt;
    texte += valeur;
    texte += '|';
    curl_free(valeur);
  }
  for (char& c : texte) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return texte;
}

constexpr int redirections_max = 10;

// libcurl refused a handle or an option: ours to mend, the player sees a network error.
ErreurCommande erreur_client_http() { return erreur_reseau("client HTTP"); }

// With `meme_origine` (a body carrying a password, a code or a token), the
// redirects are followed here rather than by libcurl, and only to the same
// scheme, host and port: anywhere else, the body would go to whoever the
// service (or someone on its path) names.
ResultatCompte<nlohmann::json> envoyer(ClientComptes client, const std::string& url,
                                       const std::string* corps_post, bool meme_origine) {
  if (!client) return EchecCompte(erreur_client_http());
  CURL* c = client.get();
  Corps corps;
  char tampon[CURL_ERROR_SIZE] = {};
  std::unique_ptr<curl_slist, FermeEntetes> entetes;
  bool ok = curl_easy_setopt(c, CURLOPT_ERRORBUFFER, tampon) == CURLE_OK && viser(c, url) &&
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &recevoir) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_WRITEDATA, &corps) == CURLE_OK &&
            (!meme_origine || curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK);
  if (ok && corps_post) {
    entetes.reset(curl_slist_append(nullptr, "Content-Type: application/json"));
    ok = entetes && curl_easy_setopt(c, CURLOPT_HTTPHEADER, entetes.get()) == CURLE_OK &&
         curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                          static_cast<curl_off_t>(corps_post->size())) == CURLE_OK &&
         curl_easy_setopt(c, CURLOPT_POSTFIELDS, corps_post->c_str()) == CURLE_OK;
  }
  if (!ok) return EchecCompte(erreur_client_http());
  std::string adresse = url;
  for (int sauts = 0;; ++sauts) {
    const CURLcode code = curl_easy_perform(c);
    if (corps.trop_long) return EchecCompte(erreur_serveur());
    if (code != CURLE_OK)
      return EchecCompte(erreur_reseau(tampon[0] ? tampon : curl_easy_strerror(code)));
    long statut = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &statut);
    char* suivante = nullptr;
    if (meme_origine) curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &suivante);
    if (!suivante || statut < 300 || statut > 399)
      return lire_reponse_comptes(statut, corps.octets);

    if (sauts == redirections_max) return EchecCompte(erreur_reseau("trop de redirections"));
    const auto depart = origine(adresse), arrivee = origine(suivante);
    if (!depart || !arrivee || *depart != *arrivee)
      return EchecCompte(erreur_reseau("redirection vers une autre origine refusee"));
    adresse = suivante;
    if (!viser(c, adresse)) return EchecCompte(erreur_client_http());
    // As libcurl would: 303, and 301 or 302 after a POST, go on as a GET.
    if (statut == 303 || ((statut == 301 || statut == 302) && corps_post)) {
      if (curl_easy_setopt(c, CURLOPT_HTTPGET, 1L) != CURLE_OK)
        return EchecCompte(erreur_client_http());
      corps_post = nullptr;
    }
    corps.octets.clear();
    tampon[0] = '\0';
  }
}

// A password, a code or a token in the body.
bool porte_un_secret(const nlohmann::json& corps) {
  return corps.contains("mot_de_passe") || corps.contains("code") ||
         corps.contains("renouvellement");
}

}  // namespace

ClientComptes client_comptes(const DelaisComptes& delais) {
  ClientComptes client = nouvelle_requete_http();
  if (!client) return nullptr;
  CURL* c = client.get();
  const bool ok =
      curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(delais.connexion.count())) ==
          CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(delais.total.count())) == CURLE_OK;
  if (!ok) return nullptr;
  return client;
}

std::string encoder_formulaire(const Paires& paires) {
  static constexpr char hexa[] = "0123456789ABCDEF";
  std::string texte;
  const auto encoder = [&](const std::string& mot) {
    for (const unsigned char octet : mot) {
      if ((octet >= 'a' && octet <= 'z') || (octet >= 'A' && octet <= 'Z') ||
          (octet >= '0' && octet <= '9') || octet == '*' || octet == '-' || octet == '.' ||
          octet == '_') {
        texte += static_cast<char>(octet);
      } else if (octet == ' ') {
        texte += '+';
      } else {
        texte += '%';
        texte += hexa[octet >> 4];
        texte += hexa[octet & 0xF];
      }
    }
  };
  for (const auto& [cle, valeur] : paires) {
    if (!texte.empty()) texte += '&';
    encoder(cle);
    texte += '=';
    encoder(valeur);
  }
  return texte;
}

ResultatCompte<nlohmann::json> requete_comptes_get(const std::string& base,
                                                   const std::string& chemin, const Paires& requete,
                                                   const DelaisComptes& delais) {
  std::string url = base + chemin;
  if (!requete.empty()) url += "?" + encoder_formulaire(requete);
  return envoyer(client_comptes(delais), url, nullptr, false);
}

ResultatCompte<nlohmann::json> requete_comptes_post(const std::string& base,
                                                    const std::string& chemin,
                                                    const nlohmann::json& corps,
                                                    const DelaisComptes& delais) {
  const std::string texte = json::texte_compact(corps);
  return envoyer(client_comptes(delais), base + chemin, &texte, porte_un_secret(corps));
}

ResultatCompte<nlohmann::json> lire_reponse_comptes(long statut, const std::string& corps) {
  nlohmann::json valeur;  // null for an empty body
  // The parser takes a NUL for the end of its input: what follows would go unread.
  if (corps.size() > taille_reponse_comptes_max || corps.find('\0') != std::string::npos)
    return EchecCompte(erreur_serveur());
  if (!corps.empty()) {
    // Deeper replies are refused rather than risking the stack on them later.
    auto lu = json::lire_valeur_bornee(corps);
    if (!lu) return EchecCompte(erreur_serveur());
    valeur = std::move(*lu);
  }
  if (statut >= 200 && statut <= 299) return valeur;

  if (!valeur.is_object()) return EchecCompte(erreur_serveur());
  const auto erreur = valeur.find("erreur");
  if (erreur == valeur.end() || !erreur->is_object() || erreur->empty())
    return EchecCompte(erreur_serveur());
  const auto message = erreur->find("message");
  if (message == erreur->end() || !message->is_string()) return EchecCompte(erreur_serveur());
  const auto texte = [&](const char* cle) -> std::optional<std::string> {
    const auto it = erreur->find(cle);
    if (it == erreur->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  return EchecCompte(ErreurCommande{texte("code").value_or("serveur"), message->get<std::string>(),
                                    texte("champ"), texte("email")});
}

}  // namespace vornal
