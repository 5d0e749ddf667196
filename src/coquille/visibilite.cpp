// Whether the player can see the window. Behind other windows (without a
// compositor) or on another desktop the view still draws every frame of the
// background video, at the cost of a frame's full repaint each time: the page
// is told, so that it can hold the video. Minimised, the view stops by itself
// but is told the same.

#define G_LOG_DOMAIN "coquille"

#include "coquille/interne.hpp"

namespace vornal::coquille {

void Coquille::brancher_visibilite() {
  gtk_widget_add_events(fenetre_, GDK_VISIBILITY_NOTIFY_MASK | GDK_STRUCTURE_MASK);
  g_signal_connect(
      fenetre_, "visibility-notify-event",
      G_CALLBACK(+[](GtkWidget*, GdkEventVisibility* e, gpointer c) -> gboolean {
        static_cast<Coquille*>(c)->sur_obscurcissement(e->state == GDK_VISIBILITY_FULLY_OBSCURED);
        return FALSE;
      }),
      this);
  // The window manager unmaps the window for another desktop or minimised.
  g_signal_connect(fenetre_, "map-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer c) -> gboolean {
                     static_cast<Coquille*>(c)->sur_affichage(true);
                     return FALSE;
                   }),
                   this);
  g_signal_connect(fenetre_, "unmap-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer c) -> gboolean {
                     static_cast<Coquille*>(c)->sur_affichage(false);
                     return FALSE;
                   }),
                   this);
}

void Coquille::sur_affichage(bool affichee) {
  visibilite_.affichee = affichee;
  annoncer_visibilite();
}

void Coquille::sur_obscurcissement(bool obscurcie) {
  visibilite_.obscurcie = obscurcie;
  annoncer_visibilite();
}

void Coquille::annoncer_visibilite() {
  const bool visible = visibilite_.affichee && !visibilite_.obscurcie;
  if (visible == visibilite_.annoncee) return;
  visibilite_.annoncee = visible;
  emettre("visibilite", visible ? "true" : "false");
}

}  // namespace vornal::coquille
