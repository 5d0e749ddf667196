// The yardstick: a bare GTK 3 + WebKitGTK 4.1 window, 1366×800, centred,
// on a one-line page painted edge to edge.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(fenetre), 1366, 800);
  gtk_window_set_position(GTK_WINDOW(fenetre), GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(GTK_WINDOW(fenetre), FALSE);
  GtkWidget* vue = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(fenetre), vue);
  g_signal_connect(fenetre, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(
      WEBKIT_WEB_VIEW(vue),
      "<body style=\"margin:0;height:100vh;background:linear-gradient(90deg,#0b0d24,#f3bc2b)\">",
      "about:blank");
  gtk_widget_show_all(fenetre);
  gtk_main();
}
