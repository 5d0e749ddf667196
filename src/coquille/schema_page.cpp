// The page scheme: embedded files, decompressed on each request, served
// under the policy, with byte ranges for the media pipeline.

#include <libsoup/soup.h>

#include "coquille/interne.hpp"
#include "coquille/plage.hpp"

namespace vornal::coquille {

namespace {

// Moves the bytes to the heap and hands their ownership to the GBytes, whose free function deletes
// the string; the stream keeps its own reference, so the bytes live until the stream is gone.
GInputStream* flux(std::string octets) {
  auto* tenu = new std::string(std::move(octets));
  GBytes* bytes = g_bytes_new_with_free_func(
      tenu->data(), tenu->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, tenu);
  GInputStream* f = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  return f;
}

}  // namespace

void Coquille::traiter_page(WebKitURISchemeRequest* requete) {
  const gchar* brut = webkit_uri_scheme_request_get_path(requete);
  // A missing or empty path is served as "/".
  const std::string chemin = brut && *brut ? brut : "/";
  // No content means the 404 below, with an empty body and text/plain.
  const auto contenu = contexte_.fichiers.lire(chemin);
  SoupMessageHeaders* entetes = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The policy and no-store headers go on every answer, 404 included.
  soup_message_headers_append(entetes, "Content-Security-Policy",
                              contexte_.politique_pour(chemin).c_str());
  soup_message_headers_append(entetes, "Cache-Control", "no-store");

  // Stays 404 unless a file was found.
  ReponsePlage plage{404, 0, 0, {}};
  std::string corps;
  if (contenu) {
    std::optional<std::string_view> demande;
    if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(requete)) {
      if (const char* r = soup_message_headers_get_one(h, "Range")) demande = r;
    }
    // Status, start and length come from repondre_plage, given the Range header when there is one
    // and the file's size.
    plage = repondre_plage(demande, contenu->size());
    soup_message_headers_append(entetes, "Accept-Ranges", "bytes");
    if (!plage.content_range.empty()) {
      soup_message_headers_append(entetes, "Content-Range", plage.content_range.c_str());
    }
    // A 416 sends nothing; otherwise the chosen slice, e.g. start 100 and length 50 give bytes 100
    // to 149.
    corps = plage.statut == 416 ? std::string() : contenu->substr(plage.debut, plage.longueur);
  }
  // Taken before the body is moved into the stream.
  const auto taille = corps.size();
  GInputStream* f = flux(std::move(corps));
  WebKitURISchemeResponse* reponse = webkit_uri_scheme_response_new(f, gint64(taille));
  // The response holds its own reference to the stream.
  g_object_unref(f);
  const char* raison = plage.statut == 200   ? "OK"
                       : plage.statut == 206 ? "Partial Content"
                       : plage.statut == 416 ? "Range Not Satisfiable"
                                             : "Not Found";
  webkit_uri_scheme_response_set_status(reponse, guint(plage.statut), raison);
  // Only a found file gets a type from its path.
  const std::string type(contenu ? type_contenu(chemin) : "text/plain");
  webkit_uri_scheme_response_set_content_type(reponse, type.c_str());
  webkit_uri_scheme_response_set_http_headers(reponse, entetes);  // takes them
  webkit_uri_scheme_request_finish_with_response(requete, reponse);
  g_object_unref(reponse);
}

}  // namespace vornal::coquille
