// The page's web process can end while the launcher runs on (the kernel's
// memory killer, a crash of the web engine): the window would stay an empty
// dark rectangle, without even the page's close button. The page is loaded
// again and reads what runs from the snapshot; when it ends again at once, a
// native message offers to close instead of a loop of reloads.

#define G_LOG_DOMAIN "coquille"

#include <cstdio>

#include "coquille/interne.hpp"
#include "lanceur/journal.hpp"

namespace vornal::coquille {

namespace {

// How long a page loaded again must hold before a new end counts as a new
// accident rather than the same one again.
constexpr std::chrono::seconds tenue_page(10);

const char* nom_raison(WebKitWebProcessTerminationReason raison) {
  switch (raison) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "plantage";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "memoire depassee";
    default:
      return "arret demande";
  }
}

}  // namespace

void Coquille::brancher_fin_processus_web() {
  g_signal_connect(vue_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason r, gpointer c) {
                     static_cast<Coquille*>(c)->sur_fin_processus_web(r);
                   }),
                   this);
}

void Coquille::page_revenue() {
  if (!relance_.rechargee || relance_.revenue) return;
  relance_.revenue = std::chrono::steady_clock::now();
  journaliser("page : rechargement termine");
}

void Coquille::sur_fin_processus_web(WebKitWebProcessTerminationReason raison) {
  // Our own request, as the window closes.
  if (raison == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || !vue_ || relance_.perdue) return;
  const bool encore =
      relance_.rechargee &&
      (!relance_.revenue || std::chrono::steady_clock::now() - *relance_.revenue < tenue_page);
  if (encore) {
    journaliser(std::string("page : processus web arrete de nouveau (") + nom_raison(raison) +
                "), message affiche");
    // Laid over the view once its own signal has returned.
    sur_boucle([this] { montrer_page_perdue(); });
    return;
  }
  journaliser(std::string("page : processus web arrete (") + nom_raison(raison) +
              "), page rechargee");
  relance_ = Relance{.rechargee = true, .revenue = std::nullopt};
  webkit_web_view_load_uri(vue_, contexte_.adresse_page().c_str());
}

void Coquille::montrer_page_perdue() {
  if (!calque_ || relance_.perdue) return;
  relance_.perdue = true;
  // Over the dead view, left as it is: destroying a view whose process has
  // just died brings the program down.
  GtkWidget* fond = gtk_event_box_new();
  GtkWidget* boite = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
  gtk_widget_set_halign(boite, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(boite, GTK_ALIGN_CENTER);
  GtkWidget* texte = gtk_label_new(
      "La page du launcher s'est arrêtée deux fois de suite.\n"
      "Ferme le launcher puis rouvre-le.");
  gtk_label_set_justify(GTK_LABEL(texte), GTK_JUSTIFY_CENTER);
  GtkWidget* bouton = gtk_button_new_with_label("Fermer");
  gtk_widget_set_halign(bouton, GTK_ALIGN_CENTER);
  // Light on the window's own dark background, whatever the theme.
  const auto& f = contexte_.fenetre.fond;
  char css[160];
  std::snprintf(css, sizeof css,
                "eventbox { background-color: #%02X%02X%02X; }"
                " label { color: #E8EAF0; font-size: 15px; }",
                f.rouge, f.vert, f.bleu);
  GtkCssProvider* style = gtk_css_provider_new();
  gtk_css_provider_load_from_data(style, css, -1, nullptr);
  for (GtkWidget* w : {fond, texte})
    gtk_style_context_add_provider(gtk_widget_get_style_context(w), GTK_STYLE_PROVIDER(style),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(style);
  // As the page's own close button: during a game the window only minimises.
  g_signal_connect(bouton, "clicked",
                   G_CALLBACK(+[](GtkButton*, gpointer c) { static_cast<Coquille*>(c)->fermer(); }),
                   this);
  gtk_box_pack_start(GTK_BOX(boite), texte, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(boite), bouton, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(fond), boite);
  gtk_overlay_add_overlay(GTK_OVERLAY(calque_), fond);
  gtk_widget_show_all(fond);
  gtk_widget_grab_focus(bouton);
}

}  // namespace vornal::coquille
