// The native folder picker, asked for from a task thread: shown on the main
// loop with a response handler (never a nested loop), awaited by the task.

#include <future>

#include "coquille/interne.hpp"

namespace vornal::coquille {

namespace {

struct Attente {
  std::promise<std::optional<std::string>> promesse;
  Coquille* coquille;
};

void sur_reponse(GtkNativeDialog* dialogue, gint reponse, gpointer donnee) {
  auto* attente = static_cast<Attente*>(donnee);
  std::optional<std::string> choix;
  if (reponse == GTK_RESPONSE_ACCEPT) {
    if (GFile* fichier = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialogue))) {
      // A local folder comes as a path; anything else as its address.
      gchar* texte = g_file_get_path(fichier);
      if (!texte) texte = g_file_get_uri(fichier);
      if (texte) choix = std::string(texte);
      g_free(texte);
      g_object_unref(fichier);
    }
  }
  attente->promesse.set_value(std::move(choix));
  // Once the picker has gone from the screen.
  g_idle_add(
      +[](gpointer c) {
        static_cast<Coquille*>(c)->resynchroniser_pointeur();
        return G_SOURCE_REMOVE;
      },
      attente->coquille);
  delete attente;
  g_object_unref(dialogue);
}

}  // namespace

std::optional<std::string> Coquille::demander_dossier(std::string_view titre) {
  // From the loop itself the wait below could never end.
  if (!constructeur_.dialogues || g_main_context_is_owner(g_main_context_default())) {
    return std::nullopt;
  }
  auto* attente = new Attente{{}, this};
  auto resultat = attente->promesse.get_future();
  sur_boucle([this, attente, titre = std::string(titre)] {
    GtkFileChooserNative* dialogue =
        gtk_file_chooser_native_new(titre.c_str(), fenetre_ ? GTK_WINDOW(fenetre_) : nullptr,
                                    GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    g_signal_connect(dialogue, "response", G_CALLBACK(sur_reponse), attente);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialogue));
  });
  return resultat.get();
}

// The view saw no motion while the picker held the pointer, so the page kept
// the hover of the control that opened it. A motion where the pointer is now
// (or a leave when it is outside) sets the page's hover right.
void Coquille::resynchroniser_pointeur() {
  if (!vue_) return;
  GtkWidget* vue = GTK_WIDGET(vue_);
  GdkWindow* fenetre = gtk_widget_get_window(vue);
  GdkSeat* siege = gdk_display_get_default_seat(gtk_widget_get_display(vue));
  GdkDevice* pointeur = siege ? gdk_seat_get_pointer(siege) : nullptr;
  if (!fenetre || !pointeur) return;
  gint x = 0, y = 0;
  GdkModifierType etat{};
  gdk_window_get_device_position(fenetre, pointeur, &x, &y, &etat);
  const bool dedans =
      x >= 0 && y >= 0 && x < gdk_window_get_width(fenetre) && y < gdk_window_get_height(fenetre);
  GdkEvent* e = gdk_event_new(dedans ? GDK_MOTION_NOTIFY : GDK_LEAVE_NOTIFY);
  gint rx = 0, ry = 0;
  gdk_window_get_origin(fenetre, &rx, &ry);
  auto remplir = [&](auto& champs) {
    champs.window = GDK_WINDOW(g_object_ref(fenetre));
    champs.send_event = TRUE;
    champs.time = GDK_CURRENT_TIME;
    champs.x = x;
    champs.y = y;
    champs.x_root = rx + x;
    champs.y_root = ry + y;
    champs.state = etat;
  };
  if (dedans) {
    remplir(e->motion);
  } else {
    remplir(e->crossing);
    e->crossing.mode = GDK_CROSSING_NORMAL;
    e->crossing.detail = GDK_NOTIFY_ANCESTOR;
  }
  gdk_event_set_device(e, pointeur);
  gtk_widget_event(vue, e);
  gdk_event_free(e);
}

}  // namespace vornal::coquille
