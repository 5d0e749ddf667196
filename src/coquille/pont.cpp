// The bridge: the page POSTs to ipc://localhost/commande/<name> (a program
// command) or ipc://localhost/coquille/<operation> (the shell's own, under
// the permission set); the answer comes back later, from any thread.

#include <libsoup/soup.h>

#include <mutex>

#include "commandes/arguments.hpp"
#include "coquille/interne.hpp"
#include "coquille/operations.hpp"
#include "json/ecriture.hpp"
#include "json/valeur_bornee.hpp"

namespace vornal::coquille {

namespace {

// The largest request body accepted; lire_corps gives up once a body grows past it.
constexpr std::size_t taille_max_corps = 16 * 1024 * 1024;

// Answers one request exactly once; a call dropped unanswered is rejected
// rather than left pending in the page.
class RepondeurPont : public Repondeur {
 public:
  // Holds its own reference to the request, so the request outlives the scheme handler's call
  // until it has been answered.
  explicit RepondeurPont(WebKitURISchemeRequest* requete)
      : requete_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(requete))) {}
  // Runs when the last holder drops the answerer. If nothing answered, the page gets 500; if
  // something did, terminer finds no request and does nothing.
  ~RepondeurPont() override {
    terminer(500, json::chaine_json("la commande n'a pas répondu"));
    // The last reference may go on any thread; the request is unreferenced on the loop.
  }
  void reussir(std::string resultat) override { terminer(200, std::move(resultat)); }
  void echouer(std::string erreur) override { terminer(400, std::move(erreur)); }

 private:
  // The request is swapped out under the mutex, so only the first of reussir, echouer or the
  // destructor answers, whatever its thread. The response itself is built on the main loop.
  void terminer(guint statut, std::string corps) {
    WebKitURISchemeRequest* requete = nullptr;
    {
      std::lock_guard verrou(mutex_);
      requete = std::exchange(requete_, nullptr);
    }
    if (!requete) return;
    sur_boucle([requete, statut, corps = std::move(corps)]() mutable {
      // The body moves to the heap, and the GBytes frees it once the stream and the response have
      // let it go.
      auto* tenu = new std::string(std::move(corps));
      GBytes* bytes = g_bytes_new_with_free_func(
          tenu->data(), tenu->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
          tenu);
      GInputStream* flux = g_memory_input_stream_new_from_bytes(bytes);
      WebKitURISchemeResponse* reponse =
          webkit_uri_scheme_response_new(flux, gint64(g_bytes_get_size(bytes)));
      g_bytes_unref(bytes);
      g_object_unref(flux);
      // 200 for success, 400 for a rejected call, 500 for a call that was never answered.
      webkit_uri_scheme_response_set_status(reponse, statut, statut == 200 ? "OK" : "Error");
      webkit_uri_scheme_response_set_content_type(reponse, "application/json");
      SoupMessageHeaders* entetes = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
      // Names the page's origin, so the page's fetch may read the answer.
      soup_message_headers_append(entetes, "Access-Control-Allow-Origin",
                                  std::string(origine_page).c_str());
      soup_message_headers_append(entetes, "Cache-Control", "no-store");
      webkit_uri_scheme_response_set_http_headers(reponse, entetes);
      webkit_uri_scheme_request_finish_with_response(requete, reponse);
      g_object_unref(reponse);
      // Drops the reference taken in the constructor, on the loop.
      g_object_unref(requete);
    });
  }

  std::mutex mutex_;
  WebKitURISchemeRequest* requete_;
};

// The request body, when it is there and reasonably small.
std::optional<std::string> lire_corps(WebKitURISchemeRequest* requete) {
  // No body reads as an empty string, which the caller treats as empty arguments.
  GInputStream* flux = webkit_uri_scheme_request_get_http_body(requete);
  if (!flux) return std::string();
  std::string corps;
  char tampon[16384];
  for (;;) {
    // A blocking read in 16 KiB chunks. A read error rejects the whole body.
    const gssize lu = g_input_stream_read(flux, tampon, sizeof tampon, nullptr, nullptr);
    if (lu < 0) {
      g_object_unref(flux);
      return std::nullopt;
    }
    if (lu == 0) break;
    corps.append(tampon, std::size_t(lu));
    // The limit is checked after each append, so a body is rejected as soon as it exceeds the
    // limit, having read at most one chunk past it.
    if (corps.size() > taille_max_corps) {
      g_object_unref(flux);
      return std::nullopt;
    }
  }
  g_object_unref(flux);
  return corps;
}

// Percent-decodes a path segment. When GLib rejects its escapes, the name comes out empty.
std::string decoder(std::string_view segment) {
  const std::string brut(segment);
  std::unique_ptr<char, decltype(&g_free)> texte(g_uri_unescape_string(brut.c_str(), nullptr),
                                                 g_free);
  return texte ? std::string(texte.get()) : std::string();
}

}  // namespace

// Runs its checks in a fixed order: caller, method, body, JSON, route. Each rejection answers once
// and returns. The answerer is shared, so a command may answer later from any thread.
void Coquille::traiter_pont(WebKitURISchemeRequest* requete) {
  auto repondeur = std::make_shared<RepondeurPont>(requete);
  // Only the window's own page may call, and only from our origin.
  const gchar* adresse_vue = vue_ ? webkit_web_view_get_uri(vue_) : nullptr;
  // The trailing slash keeps out an origin that merely begins with the same text.
  if (webkit_uri_scheme_request_get_web_view(requete) != vue_ || !adresse_vue ||
      !std::string_view(adresse_vue).starts_with(std::string(origine_page) + "/")) {
    repondeur->echouer(json::chaine_json("appel refusé : il ne vient pas de la page du lanceur"));
    return;
  }
  const gchar* methode = webkit_uri_scheme_request_get_http_method(requete);
  if (!methode || std::string_view(methode) != "POST") {
    repondeur->echouer(json::chaine_json("appel refusé : la méthode doit être POST"));
    return;
  }
  const gchar* brut = webkit_uri_scheme_request_get_path(requete);
  const std::string_view chemin = brut ? brut : "";

  const auto corps = lire_corps(requete);
  if (!corps) {
    repondeur->echouer(json::chaine_json("appel refusé : arguments illisibles"));
    return;
  }
  constexpr std::string_view commande = "/commande/", coquille = "/coquille/";
  // Bounded nesting: later steps write values out, which recurses.
  std::expected<nlohmann::json, json::FauteValeur> lu = nlohmann::json::object();
  // An empty body stands for an empty object.
  if (!corps->empty()) lu = json::lire_valeur_bornee(*corps);
  // A value nested too deeply under a known key is reported in the same form as other
  // invalid-argument texts for its route. Any other parse failure falls to the general rejection
  // below.
  if (!lu && lu.error().trop_profonde && !lu.error().cle.empty()) {
    constexpr std::string_view profonde = "imbrication trop profonde (128 niveaux ou plus)";
    const std::string& cle = lu.error().cle;
    if (chemin.starts_with(commande)) {
      repondeur->echouer(json::chaine_json(
          texte_argument_invalide(decoder(chemin.substr(commande.size())), cle, profonde)));
      return;
    }
    if (chemin.starts_with(coquille)) {
      repondeur->echouer(json::chaine_json("argument " + cle + " invalide pour " +
                                           decoder(chemin.substr(coquille.size())) + " : " +
                                           std::string(profonde)));
      return;
    }
  }
  // Also rejects a body that parses but is an array or a scalar.
  if (!lu || !lu->is_object()) {
    repondeur->echouer(
        json::chaine_json("appel refusé : les arguments doivent être un objet JSON"));
    return;
  }
  nlohmann::json arguments = std::move(*lu);

  if (chemin.starts_with(commande)) {
    Appel appel{decoder(chemin.substr(commande.size())), std::move(arguments), repondeur,
                *constructeur_.partage, *this};
    // The name is copied before the call takes the Appel, so the unknown-command text can still
    // use it.
    const std::string nom = appel.nom;
    if (!constructeur_.gestionnaire(std::move(appel))) {
      repondeur->echouer(json::chaine_json(texte_commande_inconnue(nom)));
    }
  } else if (chemin.starts_with(coquille)) {
    operation(decoder(chemin.substr(coquille.size())), arguments, repondeur);
  } else {
    repondeur->echouer(json::chaine_json("appel refusé : adresse inconnue"));
  }
}

// Permission comes first. A name absent from the permission set is refused as not allowed, while a
// permitted name missing from the table is answered as not supported.
void Coquille::operation(std::string_view nom, const nlohmann::json& arguments,
                         const std::shared_ptr<Repondeur>& repondeur) {
  if (!contexte_.permissions.permet(contexte_.fenetre.libelle, nom)) {
    repondeur->echouer(json::chaine_json("opération non autorisée : " + std::string(nom)));
    return;
  }
  const Operation* offerte = trouver_operation(nom);
  if (!offerte) {
    repondeur->echouer(json::chaine_json("opération non prise en charge : " + std::string(nom)));
    return;
  }
  // The handler runs at once, on the loop. Its value is answered as compact JSON, and its failure
  // as its text.
  const auto reponse = offerte->corps(*this, nom, arguments);
  if (!reponse) {
    repondeur->echouer(json::chaine_json(reponse.error().texte));
    return;
  }
  repondeur->reussir(json::texte_compact(*reponse));
}

}  // namespace vornal::coquille
