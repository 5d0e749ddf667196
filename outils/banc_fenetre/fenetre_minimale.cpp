// The yardstick: a bare GTK 3 + WebKitGTK 4.1 window, 1366×800, centred,
// on a one-line page painted edge to edge.
// With a video file as argument it plays that file instead, looping,
// full-window under the launcher's home veil, drawn without GPU compositing
// as the launcher draws where GL would be software: the idle reference.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace {

const char* const page_video = R"(<!doctype html><style>
html, body { margin: 0; height: 100%; overflow: hidden; background: #0b0d24; }
video { position: fixed; inset: 0; width: 100%; height: 100%; object-fit: cover; }
div { position: fixed; inset: 0; pointer-events: none; background:
  linear-gradient(to right, rgba(11, 13, 36, 0.86) 0%, rgba(11, 13, 36, 0.5) 34%, rgba(11, 13, 36, 0.06) 62%),
  linear-gradient(to top, rgba(11, 13, 36, 0.94) 0%, rgba(11, 13, 36, 0.28) 30%, rgba(11, 13, 36, 0) 55%),
  linear-gradient(to bottom, rgba(11, 13, 36, 0.6) 0%, rgba(11, 13, 36, 0) 18%); }
</style><video src="VIDEO" muted loop playsinline autoplay></video><div></div>)";

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(fenetre), 1366, 800);
  gtk_window_set_position(GTK_WINDOW(fenetre), GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(GTK_WINDOW(fenetre), FALSE);
  GtkWidget* vue = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(fenetre), vue);
  g_signal_connect(fenetre, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  if (argc > 1) {
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(vue)), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gchar* adresse = g_filename_to_uri(argv[1], nullptr, nullptr);
    std::string page = page_video;
    page.replace(page.find("VIDEO"), 5, adresse ? adresse : "");
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(vue), page.c_str(), adresse);
    g_free(adresse);
  } else {
    webkit_web_view_load_html(
        WEBKIT_WEB_VIEW(vue),
        "<body style=\"margin:0;height:100vh;background:linear-gradient(90deg,#0b0d24,#f3bc2b)\">",
        "about:blank");
  }
  gtk_widget_show_all(fenetre);
  gtk_main();
}
