// The window fits its monitor's work area. On a screen smaller than the
// window (a small laptop, a scale factor of 2 on 1920 × 1080) the title
// bar's buttons and the edges would otherwise lie off-screen; the page then
// gets its compact layout.

#define G_LOG_DOMAIN "coquille"

#include <algorithm>

#include "coquille/interne.hpp"

namespace vornal::coquille {

namespace {

// The monitor a centred window belongs on: the primary one, else the first.
GdkMonitor* moniteur_principal(GtkWindow* fenetre) {
  GdkDisplay* affichage = gtk_widget_get_display(GTK_WIDGET(fenetre));
  GdkMonitor* moniteur = gdk_display_get_primary_monitor(affichage);
  return moniteur ? moniteur : gdk_display_get_monitor(affichage, 0);
}

}  // namespace

void Coquille::placer_dans_zone_de_travail() {
  GtkWindow* f = GTK_WINDOW(fenetre_);
  GdkMonitor* moniteur = moniteur_principal(f);
  if (!moniteur) return;
  GdkRectangle zone{};  // application pixels, as the sizes below
  gdk_monitor_get_workarea(moniteur, &zone);
  if (zone.width <= 0 || zone.height <= 0) return;
  const auto& r = contexte_.fenetre;
  const int largeur = std::min(r.largeur, zone.width);
  const int hauteur = std::min(r.hauteur, zone.height);
  // Below the minimum size only where the screen itself is smaller.
  GdkGeometry limites{};
  limites.min_width = std::min(r.largeur_min, zone.width);
  limites.min_height = std::min(r.hauteur_min, zone.height);
  gtk_window_set_geometry_hints(f, nullptr, &limites, GDK_HINT_MIN_SIZE);
  gtk_window_set_default_size(f, largeur, hauteur);
  if (!r.centree) return;
  gtk_window_set_position(f, GTK_WIN_POS_NONE);
  gtk_window_move(f, zone.x + (zone.width - largeur) / 2, zone.y + (zone.height - hauteur) / 2);
}

}  // namespace vornal::coquille
