#include "compte/client_comptes.hpp"

#include "json/ecriture.hpp"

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

// Deeper replies are refused rather than risking the stack on them later.
constexpr int profondeur_maximale = 128;

std::optional<nlohmann::json> analyser(const std::string& corps) {
  bool trop_profond = false;
  const nlohmann::json::parser_callback_t surveiller =
      [&](int profondeur, nlohmann::json::parse_event_t evenement, nlohmann::json&) {
        if ((evenement == nlohmann::json::parse_event_t::object_start ||
             evenement == nlohmann::json::parse_event_t::array_start) &&
            profondeur + 1 >= profondeur_maximale)
          trop_profond = true;
        return !trop_profond;
      };
  nlohmann::json valeur = nlohmann::json::parse(corps, surveiller, false);
  if (trop_profond || valeur.is_discarded()) return std::nullopt;
  return valeur;
}

struct FermeEntetes {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

ResultatCompte<nlohmann::json> envoyer(ClientComptes client, const std::string& url,
                                       const std::string* corps_post) {
  if (!client) return EchecCompte(erreur_reseau("client HTTP"));
  CURL* c = client.get();
  Corps corps;
  char tampon[CURL_ERROR_SIZE] = {};
  std::unique_ptr<curl_slist, FermeEntetes> entetes;
  bool ok = curl_easy_setopt(c, CURLOPT_ERRORBUFFER, tampon) == CURLE_OK && viser(c, url) &&
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &recevoir) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_WRITEDATA, &corps) == CURLE_OK;
  if (ok && corps_post) {
    entetes.reset(curl_slist_append(nullptr, "Content-Type: application/json"));
    ok = entetes && curl_easy_setopt(c, CURLOPT_HTTPHEADER, entetes.get()) == CURLE_OK &&
         curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                          static_cast<curl_off_t>(corps_post->size())) == CURLE_OK &&
         curl_easy_setopt(c, CURLOPT_POSTFIELDS, corps_post->c_str()) == CURLE_OK;
  }
  if (!ok) return EchecCompte(erreur_reseau("client HTTP"));
  const CURLcode code = curl_easy_perform(c);
  if (corps.trop_long) return EchecCompte(erreur_serveur());
  if (code != CURLE_OK) return EchecCompte(erreur_reseau(tampon[0] ? tampon : curl_easy_strerror(code)));
  long statut = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &statut);
  return lire_reponse_comptes(statut, corps.octets);
}

}  // namespace

ClientComptes client_comptes(const DelaisComptes& delais) {
  ClientComptes client = nouvelle_requete_http();
  if (!client) return nullptr;
  CURL* c = client.get();
  const bool ok = curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                                   static_cast<long>(delais.connexion.count())) == CURLE_OK &&
                  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS,
                                   static_cast<long>(delais.total.count())) == CURLE_OK;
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
  return envoyer(client_comptes(delais), url, nullptr);
}

ResultatCompte<nlohmann::json> requete_comptes_post(const std::string& base,
                                                    const std::string& chemin,
                                                    const nlohmann::json& corps,
                                                    const DelaisComptes& delais) {
  const std::string texte = json::texte_compact(corps);
  return envoyer(client_comptes(delais), base + chemin, &texte);
}

ResultatCompte<nlohmann::json> lire_reponse_comptes(long statut, const std::string& corps) {
  nlohmann::json valeur;  // null for an empty body
  // The parser takes a NUL for the end of its input: what follows would go unread.
  if (corps.size() > taille_reponse_comptes_max || corps.find('\0') != std::string::npos)
    return EchecCompte(erreur_serveur());
  if (!corps.empty()) {
    auto lu = analyser(corps);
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
