// Loaded into the web process: a GStreamer source for coquille:// addresses.
// WebKit's media player hands GStreamer any address that is not http(s) or
// blob, and nothing else claims our scheme, so the page's video would fail
// at once. This source reads the same embedded files as the page scheme,
// decompressed once per media load, with random access for the demuxer.

#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <optional>
#include <string>

#include "coquille/fichiers_embarques.hpp"

namespace {

// The element's instance. The GstBaseSrc has to come first so that GObject and GStreamer casts to
// the parent work. The source owns adresse and contenu: poser_adresse replaces both together and
// finaliser frees both.
struct SourceCoquille {
  GstBaseSrc parent;
  gchar* adresse;
  // A heap string, so the C struct holds only a pointer. It stays null until an address has been
  // accepted, and while it is null taille and creer refuse to serve.
  std::string* contenu;
};

struct SourceCoquilleClass {
  GstBaseSrcClass parent_class;
};

GType source_coquille_get_type();
#define SOURCE_COQUILLE(o) (reinterpret_cast<SourceCoquille*>(o))

// The one scheme this handler claims. GStreamer reads the list up to its null entry.
const gchar* const* protocoles(GType) {
  static const gchar* const liste[] = {"coquille", nullptr};
  return liste;
}

GstURIType type_uri(GType) { return GST_URI_SRC; }

gchar* lire_adresse(GstURIHandler* h) { return g_strdup(SOURCE_COQUILLE(h)->adresse); }

gboolean poser_adresse(GstURIHandler* h, const gchar* adresse, GError** erreur) {
  auto* s = SOURCE_COQUILLE(h);
  GUri* uri = adresse ? g_uri_parse(adresse, G_URI_FLAGS_NONE, nullptr) : nullptr;
  const bool valide = uri && g_strcmp0(g_uri_get_host(uri), "localhost") == 0;
  std::optional<std::string> contenu;
  if (valide)
    contenu = vornal::coquille::FichiersEmbarques::du_programme().lire(g_uri_get_path(uri));
  if (uri) g_uri_unref(uri);
  if (!contenu) {
    g_set_error(erreur, GST_URI_ERROR, GST_URI_ERROR_BAD_URI, "fichier embarqué introuvable : %s",
                adresse ? adresse : "(aucun)");
    return FALSE;
  }
  // The old state is replaced only after the read has succeeded.
  g_free(s->adresse);
  s->adresse = g_strdup(adresse);
  delete s->contenu;
  s->contenu = new std::string(std::move(*contenu));
  return TRUE;
}

void interface_uri(gpointer g, gpointer) {
  auto* i = static_cast<GstURIHandlerInterface*>(g);
  i->get_type = type_uri;
  i->get_protocols = protocoles;
  i->get_uri = lire_adresse;
  i->set_uri = poser_adresse;
}

G_DEFINE_TYPE_WITH_CODE(SourceCoquille, source_coquille, GST_TYPE_BASE_SRC,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_URI_HANDLER, interface_uri))

GstStaticPadTemplate modele =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

gboolean est_positionnable(GstBaseSrc*) { return TRUE; }

// Knowing the size up front lets the base class answer byte-length queries, and the demuxer can
// seek within it.
gboolean taille(GstBaseSrc* b, guint64* t) {
  auto* s = SOURCE_COQUILLE(b);
  if (!s->contenu) return FALSE;
  *t = s->contenu->size();
  return TRUE;
}

// Serves any byte window from memory. With a 1000-byte file, position 900 and length 4096 give a
// 100-byte buffer, and position 1000 gives end of stream.
GstFlowReturn creer(GstBaseSrc* b, guint64 position, guint longueur, GstBuffer** sortie) {
  auto* s = SOURCE_COQUILLE(b);
  if (!s->contenu) return GST_FLOW_ERROR;
  if (position >= s->contenu->size()) return GST_FLOW_EOS;
  const auto n = std::min<guint64>(longueur, s->contenu->size() - position);
  GstBuffer* tampon = gst_buffer_new_allocate(nullptr, n, nullptr);
  gst_buffer_fill(tampon, 0, s->contenu->data() + position, n);
  // The offsets tell downstream elements which bytes of the file the buffer holds.
  GST_BUFFER_OFFSET(tampon) = position;
  GST_BUFFER_OFFSET_END(tampon) = position + n;
  *sortie = tampon;
  return GST_FLOW_OK;
}

void finaliser(GObject* o) {
  auto* s = SOURCE_COQUILLE(o);
  g_free(s->adresse);
  delete s->contenu;
  G_OBJECT_CLASS(source_coquille_parent_class)->finalize(o);
}

void source_coquille_class_init(SourceCoquilleClass* c) {
  G_OBJECT_CLASS(c)->finalize = finaliser;
  auto* e = GST_ELEMENT_CLASS(c);
  gst_element_class_add_static_pad_template(e, &modele);
  gst_element_class_set_static_metadata(e, "Fichiers embarqués du lanceur", "Source/File",
                                        "Lit les fichiers de la page embarqués dans le lanceur",
                                        "Vornal");
  auto* b = GST_BASE_SRC_CLASS(c);
  b->is_seekable = est_positionnable;
  b->get_size = taille;
  b->create = creer;
}

// The byte format makes the positions passed to creer plain byte offsets into contenu.
void source_coquille_init(SourceCoquille* s) {
  s->adresse = nullptr;
  s->contenu = nullptr;
  gst_base_src_set_format(GST_BASE_SRC(s), GST_FORMAT_BYTES);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  if (!gst_init_check(nullptr, nullptr, nullptr)) return;
  gst_element_register(nullptr, "coquillesrc", GST_RANK_PRIMARY, source_coquille_get_type());
}
