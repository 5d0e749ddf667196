// Drag regions. The page arms a move when the main button goes down directly
// on a marked element; the move starts on the first motion of 4 px with the
// button still held (starting it on the press would swallow the double click
// that toggles maximise). Button, time and root coordinates come from the
// view's own press event.

#define G_LOG_DOMAIN "coquille"

#include <cmath>

#include "coquille/interne.hpp"

namespace vornal::coquille {

namespace {
constexpr double seuil_deplacement = 4.0;
}

void Coquille::brancher_deplacement() {
  gtk_widget_add_events(GTK_WIDGET(vue_),
                        GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
  g_signal_connect(vue_, "button-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer c) -> gboolean {
                     return static_cast<Coquille*>(c)->sur_pression(e);
                   }),
                   this);
  g_signal_connect(vue_, "button-release-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer c) -> gboolean {
                     return static_cast<Coquille*>(c)->sur_relachement(e);
                   }),
                   this);
  g_signal_connect(vue_, "motion-notify-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventMotion* e, gpointer c) -> gboolean {
                     return static_cast<Coquille*>(c)->sur_mouvement(e);
                   }),
                   this);
}

bool Coquille::sur_pression(GdkEventButton* e) {
  if (e->type == GDK_BUTTON_PRESS && e->button == GDK_BUTTON_PRIMARY) {
    deplacement_ = Deplacement{.presse = true,
                               .arme = false,
                               .bouton = e->button,
                               .temps = e->time,
                               .x_presse = e->x_root,
                               .y_presse = e->y_root,
                               .x = e->x_root,
                               .y = e->y_root};
  } else if (e->type != GDK_BUTTON_PRESS) {
    deplacement_.presse = false;  // the double click belongs to the page (maximise)
  }
  return false;  // the page sees every press
}

bool Coquille::sur_relachement(GdkEventButton* e) {
  if (e->button == deplacement_.bouton) deplacement_.presse = deplacement_.arme = false;
  return false;
}

bool Coquille::sur_mouvement(GdkEventMotion* e) {
  if (!deplacement_.presse) return false;
  if (!(e->state & GDK_BUTTON1_MASK)) {
    deplacement_.presse = deplacement_.arme = false;
    return false;
  }
  deplacement_.x = e->x_root;
  deplacement_.y = e->y_root;
  if (deplacement_.arme) commencer_deplacement();
  return false;
}

void Coquille::armer_deplacement() {
  g_debug("déplacement demandé (bouton tenu : %d)", deplacement_.presse);
  if (!deplacement_.presse) return;  // released before the page's message arrived
  deplacement_.arme = true;
  commencer_deplacement();
}

void Coquille::commencer_deplacement() {
  const double dx = deplacement_.x - deplacement_.x_presse;
  const double dy = deplacement_.y - deplacement_.y_presse;
  if (std::hypot(dx, dy) < seuil_deplacement || !fenetre_) return;
  deplacement_.presse = deplacement_.arme = false;
  g_debug("déplacement commencé");
  gtk_window_begin_move_drag(GTK_WINDOW(fenetre_), gint(deplacement_.bouton),
                             gint(deplacement_.x_presse), gint(deplacement_.y_presse),
                             deplacement_.temps);
}

}  // namespace vornal::coquille
