// The native folder picker, asked for from a task thread: shown on the main
// loop with a response handler (never a nested loop), awaited by the task.

#include <future>

#include "coquille/interne.hpp"

namespace vornal::coquille {

namespace {

struct Attente {
  std::promise<std::optional<std::string>> promesse;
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
  delete attente;
  g_object_unref(dialogue);
}

}  // namespace

std::optional<std::string> Coquille::demander_dossier(std::string_view titre) {
  // From the loop itself the wait below could never end.
  if (!constructeur_.dialogues || g_main_context_is_owner(g_main_context_default())) {
    return std::nullopt;
  }
  auto* attente = new Attente;
  auto resultat = attente->promesse.get_future();
  sur_boucle([this, attente, titre = std::string(titre)] {
    GtkFileChooserNative* dialogue = gtk_file_chooser_native_new(
        titre.c_str(), fenetre_ ? GTK_WINDOW(fenetre_) : nullptr,
        GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    g_signal_connect(dialogue, "response", G_CALLBACK(sur_reponse), attente);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialogue));
  });
  return resultat.get();
}

}  // namespace vornal::coquille
