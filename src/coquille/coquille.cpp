/*
 * Builds and runs the one window: construire checks the builder, initialises GTK, creates the
 * Coquille and calls ouvrir. ouvrir makes the web context (schemes, extension folder, sandbox),
 * then the view (settings, bridge script), then the window that holds the view, wires signals and
 * loads the page. sur_boucle posts work onto the default main context, so emettre, quitter,
 * ceder_instance and the FenetreCoquille handles act on the GTK objects from the loop's thread.
 * The destroy handler nulls the widget pointers and ends gtk_main, after which posted work finds
 * no window and does nothing; executer then returns the stored exit code.
 */
#include "coquille/coquille.hpp"

#define G_LOG_DOMAIN "coquille"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <future>

#include "base/fichiers_texte.hpp"
#include "commandes/partage.hpp"
#include "coquille/acceleration.hpp"
#include "coquille/interne.hpp"
#include "json/ecriture.hpp"
#include "lanceur/dossier_donnees.hpp"
#include "lanceur/journal.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fichiers.hpp"
#include "plateforme/instance.hpp"

namespace vornal::coquille {

namespace {

namespace fs = std::filesystem;

// Writes the extension the program carries into a folder of this user's own
// (the web process loads every module of it), unless it is there already:
// in the data folder, never in one the install dialog may offer for the game.
std::optional<fs::path> deposer_extension(std::span<const unsigned char> octets) {
  // Without a data folder no extension folder is set at all.
  const auto donnees = preparer_dossier_donnees();
  if (!donnees) return std::nullopt;
  const fs::path dossier = *donnees / "extensions-web";
  std::error_code erreur;
  fs::create_directories(dossier, erreur);
  // The folder is reset to owner-only access even when it already existed; only a failure of this
  // step is checked.
  fs::permissions(dossier, fs::perms::owner_all, fs::perm_options::replace, erreur);
  if (erreur) return std::nullopt;
  const fs::path fichier = dossier / "vornal_media.so";
  // Every other entry is removed, so the web process, which loads every module here, finds only
  // this one.
  for (const auto& entree : fs::directory_iterator(dossier, erreur)) {
    std::error_code ignore;
    if (entree.path() != fichier) fs::remove_all(entree.path(), ignore);
  }
  const std::string_view attendu(reinterpret_cast<const char*>(octets.data()), octets.size());
  // An identical file is left untouched; a missing, unreadable or different one is rewritten, and
  // a failed write gives no folder.
  if (const auto present = lire_tout(fichier); present && *present == attendu) return dossier;
  if (!plateforme::ecrire_par_renommage(fichier, attendu)) return std::nullopt;
  return dossier;
}

// Runs the posted function once; G_SOURCE_REMOVE stops it repeating, and liberer_travail, the
// destroy notify, deletes it afterwards.
gboolean executer_travail(gpointer donnee) {
  (*static_cast<std::function<void()>*>(donnee))();
  return G_SOURCE_REMOVE;
}

// Names for the log; ON_DEMAND and any other value fall to the default.
const char* nom_politique(WebKitHardwareAccelerationPolicy politique) {
  switch (politique) {
    case WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER:
      return "jamais";
    case WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS:
      return "toujours";
    default:
      return "a la demande";
  }
}

ChoixAcceleration choix_de_la_machine() {
  const char* demande = g_getenv(variable_acceleration.data());
  const char* logiciel = g_getenv("LIBGL_ALWAYS_SOFTWARE");
  // LIBGL_ALWAYS_SOFTWARE counts only when set, non-empty and not "0": "1" means software, while
  // "" or "0" lets the probe decide.
  return choisir_acceleration(demande ? std::optional<std::string_view>(demande) : std::nullopt,
                              logiciel && *logiciel && std::string_view(logiciel) != "0");
}

void liberer_travail(gpointer donnee) { delete static_cast<std::function<void()>*>(donnee); }

// The pixbuf belongs to the loader, so it gets its own reference before the loader is released.
// The loader is closed on the failure path too, and a bad PNG gives null.
GdkPixbuf* image_png(std::span<const unsigned char> octets) {
  GdkPixbufLoader* chargeur = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!chargeur) return nullptr;
  GdkPixbuf* image = nullptr;
  if (gdk_pixbuf_loader_write(chargeur, octets.data(), octets.size(), nullptr) &&
      gdk_pixbuf_loader_close(chargeur, nullptr)) {
    image = gdk_pixbuf_loader_get_pixbuf(chargeur);
    if (image) g_object_ref(image);
  } else {
    gdk_pixbuf_loader_close(chargeur, nullptr);
  }
  g_object_unref(chargeur);
  return image;
}

// The icon failing to load leaves the window without one, silently.
void poser_icones(GtkWindow* fenetre, const ContexteApplication& contexte) {
  GList* images = nullptr;
  for (auto png : contexte.icones) {
    // Icons that fail to load are skipped; the others keep their order.
    if (GdkPixbuf* image = image_png(png)) images = g_list_append(images, image);
  }
  if (images) {
    gtk_window_set_icon_list(fenetre, images);
    gtk_window_set_default_icon_list(images);
  }
  // GTK keeps its own references to the icons, so the list and this function's references are
  // dropped here in every case.
  g_list_free_full(images, g_object_unref);
}

// The page's video: WebKit's player accepts our scheme only when told, and
// the web process then reads it through our media source (extension).
void permettre_la_video_du_schema() {
  // An existing list gains ", coquille" at its end, for example "http" becomes "http,coquille";
  // unset or empty gives just "coquille". It is set before the web context exists, so web
  // processes started later inherit it.
  const std::string schemas_media = [] {
    const char* deja = g_getenv("WEBKIT_GST_ALLOWED_URI_PROTOCOLS");
    return (deja && *deja ? std::string(deja) + "," : std::string()) + std::string(schema_page);
  }();
  g_setenv("WEBKIT_GST_ALLOWED_URI_PROTOCOLS", schemas_media.c_str(), TRUE);
}

WebKitSettings* reglages_vue(const ReglagesFenetre& r, const ChoixAcceleration& acceleration) {
  WebKitSettings* reglages = webkit_settings_new();
  // Developer tools are on only in builds without NDEBUG.
  webkit_settings_set_enable_javascript(reglages, r.scripts);
#ifdef NDEBUG
  webkit_settings_set_enable_developer_extras(reglages, FALSE);
#else
  webkit_settings_set_enable_developer_extras(reglages, TRUE);
#endif
  webkit_settings_set_enable_back_forward_navigation_gestures(reglages, FALSE);
  // Compositing on software GL costs about 250 MB and delays the first
  // frame; on a GPU it is what draws the video and the blurs cheaply.
  if (!acceleration.materielle)
    webkit_settings_set_hardware_acceleration_policy(reglages,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return reglages;
}

// The bridge's script, in the top frame of our own pages only.
WebKitUserContentManager* contenu_avec_pont(const std::string& script_pont) {
  WebKitUserContentManager* contenu = webkit_user_content_manager_new();
  // Matches every path of the page origin, so the script runs in our own top-level documents
  // before their own scripts.
  const std::string origine = std::string(origine_page) + "/*";
  const gchar* permis[] = {origine.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(script_pont.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, permis, nullptr);
  webkit_user_content_manager_add_script(contenu, script);
  // The content manager keeps its own reference to the script.
  webkit_user_script_unref(script);
  return contenu;
}

// The page stays ours: no navigation elsewhere, no new windows (links go
// through the commands). A file dropped on the view would navigate to it.
gboolean garder_la_page(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type,
                        gpointer) {
  // New windows are always refused, whatever their address.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(d);
    return TRUE;
  }
  // Other decision types, such as responses, keep WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string prefixe = std::string(origine_page) + "/";
  if (!uri || !std::string_view(uri).starts_with(prefixe)) {
    webkit_policy_decision_ignore(d);
    return TRUE;
  }
  return FALSE;
}

// Opaque background under the view before the page paints.
void poser_fond(GtkWidget* fenetre, const ReglagesFenetre& r) {
  GtkCssProvider* style = gtk_css_provider_new();
  // Three two-digit hex bytes keep the rule well inside 96 bytes: red 255, green 0, blue 128 gives
  // "#FF0080". Alpha is left out, so the background is opaque.
  char css[96];
  std::snprintf(css, sizeof css, "window { background-color: #%02X%02X%02X; }", r.fond.rouge,
                r.fond.vert, r.fond.bleu);
  gtk_css_provider_load_from_data(style, css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(fenetre), GTK_STYLE_PROVIDER(style),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(style);
}

// Each operation is posted through sur_boucle, so the GTK call runs on the loop's thread. The
// handle holds the shell by reference only.
class FenetreCoquille : public Fenetre {
 public:
  explicit FenetreCoquille(Coquille& c) : c_(c) {}
  void minimiser() override {
    sur_boucle([&c = c_] { c.minimiser(); });
  }
  void restaurer() override {
    sur_boucle([&c = c_] { c.restaurer(); });
  }
  void donner_focus() override {
    sur_boucle([&c = c_] { c.donner_focus(); });
  }
  void fermer() override {
    sur_boucle([&c = c_] { c.fermer(); });
  }

 private:
  Coquille& c_;
};

}  // namespace

// With a null context the default main context is used: the work runs at once if the caller
// already owns that context, and later on the loop otherwise.
void sur_boucle(std::function<void()> travail) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, executer_travail,
                             new std::function<void()>(std::move(travail)), liberer_travail);
}

void Coquille::emettre(std::string_view evenement, std::string charge_json) {
  // The payload is JSON text written by the backend, so valid script as is.
  std::string script = "window.coquille&&window.coquille.__recevoir(" +
                       json::chaine_json(evenement) + "," +
                       (charge_json.empty() ? std::string("null") : charge_json) + ");";
  sur_boucle([this, script = std::move(script)] {
    // After the window is destroyed the view pointer is null and the event is dropped.
    if (!vue_) return;
    webkit_web_view_evaluate_javascript(vue_, script.c_str(), gssize(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  });
}

void Coquille::quitter(int code) {
  sur_boucle([this, code] {
    // The code is stored before the window goes, because the destroy handler ends the loop and
    // executer returns this value. With no window the loop is ended directly.
    code_sortie_ = code;
    if (fenetre_) {
      gtk_widget_destroy(fenetre_);
    } else {
      gtk_main_quit();
    }
  });
}

std::shared_ptr<Fenetre> Coquille::fenetre(std::string_view libelle) {
  // One window, one view, both labelled from the context.
  if (!ouverte_ || libelle != contexte_.fenetre.libelle) return nullptr;
  return std::make_shared<FenetreCoquille>(*this);
}

void Coquille::minimiser() {
  if (fenetre_) gtk_window_iconify(GTK_WINDOW(fenetre_));
}

void Coquille::restaurer() {
  if (fenetre_) gtk_window_deiconify(GTK_WINDOW(fenetre_));
}

void Coquille::donner_focus() {
  if (fenetre_) gtk_window_present(GTK_WINDOW(fenetre_));
}

void Coquille::fermer() {
  if (fenetre_) gtk_window_close(GTK_WINDOW(fenetre_));
}

void Coquille::ceder_instance() {
  if (!constructeur_.instance) return;
  // The promise is shared so it outlives this wait even if the posted work runs after the timeout.
  auto fait = std::make_shared<std::promise<void>>();
  auto attente = fait->get_future();
  sur_boucle([this, fait] {
    constructeur_.instance->ceder();
    fait->set_value();
  });
  // Bounded: a loop that has ended no longer holds anything worth waiting for.
  attente.wait_for(std::chrono::seconds(10));
}

bool Coquille::refuser_fermeture() {
  // The launcher stops the local server when the game ends: it stays, as the
  // page's close button keeps it then, and the page says why.
  if (!constructeur_.partage || !constructeur_.partage->en_jeu->load()) return false;
  minimiser();
  emettre("fermeture", "null");
  return true;
}

void Coquille::basculer_maximisation() {
  if (!fenetre_) return;
  if (gtk_window_is_maximized(GTK_WINDOW(fenetre_))) {
    gtk_window_unmaximize(GTK_WINDOW(fenetre_));
  } else {
    gtk_window_maximize(GTK_WINDOW(fenetre_));
  }
}

bool Coquille::est_maximisee() const {
  return fenetre_ && gtk_window_is_maximized(GTK_WINDOW(fenetre_));
}

void Coquille::page_chargee() {
  // Only the first finished load is timed; page_revenue still runs on every finished load.
  if (!premiere_charge_) return;
  premiere_charge_ = false;
  const auto duree =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - constructeur_.debut);
  g_debug("page chargée %.3f s après le démarrage", duree.count());
}

Resultat<void> Coquille::ouvrir() {
  // The order matters: the view needs the web context, the window holds the view, and montrer
  // loads the page only once everything is wired.
  creer_contexte_web();
  creer_vue();
  brancher_vue();
  creer_fenetre();
  brancher_fenetre();
  montrer();
  return {};
}

void Coquille::creer_contexte_web() {
  permettre_la_video_du_schema();
  contexte_web_ = webkit_web_context_new();
  std::optional<fs::path> extensions;
  // Carried bytes are written to the data folder. Otherwise the folder beside the executable is
  // used without checking that it exists, and with neither no folder is set.
  if (!constructeur_.extension_media.empty()) {
    extensions = deposer_extension(constructeur_.extension_media);
  } else if (auto executable = plateforme::chemin_executable()) {
    extensions = executable->parent_path() / "extensions-web";
  }
  if (extensions)
    webkit_web_context_set_web_extensions_directory(contexte_web_, extensions->c_str());
  // Opt-in in this API: the web processes run confined.
  webkit_web_context_set_sandbox_enabled(contexte_web_, TRUE);
  WebKitSecurityManager* securite = webkit_web_context_get_security_manager(contexte_web_);
  const std::string page(schema_page), pont(schema_pont);
  // Both schemes count as secure; only ipc is also CORS-enabled, as the page's calls cross from
  // the coquille origin to the ipc one.
  webkit_security_manager_register_uri_scheme_as_secure(securite, page.c_str());
  webkit_security_manager_register_uri_scheme_as_secure(securite, pont.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(securite, pont.c_str());
  // The shell is passed as raw user data with no destroy notify, so requests are served through
  // this object for the context's whole life.
  webkit_web_context_register_uri_scheme(
      contexte_web_, page.c_str(),
      +[](WebKitURISchemeRequest* q, gpointer c) { static_cast<Coquille*>(c)->traiter_page(q); },
      this, nullptr);
  webkit_web_context_register_uri_scheme(
      contexte_web_, pont.c_str(),
      +[](WebKitURISchemeRequest* q, gpointer c) { static_cast<Coquille*>(c)->traiter_pont(q); },
      this, nullptr);
  // Automation must be allowed on the context before the view exists for a session to drive it.
  if (constructeur_.automatisation) brancher_automatisation();
}

void Coquille::creer_vue() {
  const auto& r = contexte_.fenetre;
  // The acceleration choice is made once, here, when the view is created.
  const auto acceleration = choix_de_la_machine();
  WebKitSettings* reglages = reglages_vue(r, acceleration);
  WebKitUserContentManager* contenu = contenu_avec_pont(contexte_.script_pont);
  vue_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexte_web_,
                                      "settings", reglages, "user-content-manager", contenu,
                                      "is-controlled-by-automation",
                                      gboolean(constructeur_.automatisation), nullptr));
  // The view keeps its own references to the settings and content manager.
  g_object_unref(reglages);
  g_object_unref(contenu);
  // What the view got, read back from it.
  journaliser(std::string("affichage : acceleration ") +
              nom_politique(webkit_settings_get_hardware_acceleration_policy(
                  webkit_web_view_get_settings(vue_))) +
              " (" + acceleration.raison + ")");
  // Bytes map to 0..1, for example 255 gives 1.0 and 128 about 0.502; unlike the window's CSS, the
  // alpha is kept here.
  GdkRGBA fond{r.fond.rouge / 255.0, r.fond.vert / 255.0, r.fond.bleu / 255.0,
               r.fond.alpha / 255.0};
  webkit_web_view_set_background_color(vue_, &fond);
}

void Coquille::brancher_vue() {
  g_signal_connect(vue_, "decide-policy", G_CALLBACK(garder_la_page), nullptr);
  g_signal_connect(vue_, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer c) {
                     // Only WEBKIT_LOAD_FINISHED counts; started, redirected and committed events
                     // are ignored.
                     if (e != WEBKIT_LOAD_FINISHED) return;
                     static_cast<Coquille*>(c)->page_chargee();
                     static_cast<Coquille*>(c)->page_revenue();
                   }),
                   this);
  // A script's window.close() goes through gtk_window_close, so it reaches delete-event and
  // refuser_fermeture like the title-bar button.
  g_signal_connect(
      vue_, "close",
      G_CALLBACK(+[](WebKitWebView*, gpointer c) { static_cast<Coquille*>(c)->fermer(); }), this);
}

void Coquille::creer_fenetre() {
  const auto& r = contexte_.fenetre;
  fenetre_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* f = GTK_WINDOW(fenetre_);
  const std::string titre(r.titre);
  gtk_window_set_title(f, titre.c_str());
  gtk_window_set_default_size(f, r.largeur, r.hauteur);
  // Only the minimum size is hinted; the base geometry argument is null.
  GdkGeometry limites{};
  limites.min_width = r.largeur_min;
  limites.min_height = r.hauteur_min;
  gtk_window_set_geometry_hints(f, nullptr, &limites, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(f, r.redimensionnable);
  gtk_window_set_decorated(f, r.decorations);
  gtk_window_set_deletable(f, r.fermable);
  if (r.centree) gtk_window_set_position(f, GTK_WIN_POS_CENTER);
  placer_dans_zone_de_travail();
  gtk_window_set_accept_focus(f, r.focus);
  gtk_window_set_focus_on_map(f, r.focus);
  gtk_window_set_keep_above(f, r.toujours_devant);
  gtk_window_set_skip_taskbar_hint(f, FALSE);
  poser_icones(f, contexte_);
  poser_fond(fenetre_, r);
}

void Coquille::brancher_fenetre() {
  // The view under a layer that can take a native message over it.
  calque_ = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(calque_), GTK_WIDGET(vue_));
  gtk_container_add(GTK_CONTAINER(fenetre_), calque_);
  // Returning FALSE from delete-event lets GTK destroy the window; TRUE keeps it.
  g_signal_connect(fenetre_, "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer c) -> gboolean {
                     return static_cast<Coquille*>(c)->refuser_fermeture();
                   }),
                   this);
  g_signal_connect(fenetre_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer c) {
                     auto* coquille = static_cast<Coquille*>(c);
                     // Its web process, busy with the video, would outlive the
                     // program by seconds before noticing that it has gone.
                     if (coquille->vue_) webkit_web_view_terminate_web_process(coquille->vue_);
                     coquille->ouverte_ = false;
                     coquille->vue_ = nullptr;
                     coquille->calque_ = nullptr;
                     coquille->fenetre_ = nullptr;
                     gtk_main_quit();
                   }),
                   this);
  brancher_deplacement();
  brancher_visibilite();
  brancher_menu_contextuel();
  brancher_fin_processus_web();
}

void Coquille::montrer() {
  const auto& r = contexte_.fenetre;
  GtkWindow* f = GTK_WINDOW(fenetre_);
  // The load starts before the window is shown, so the page can render while the window maps.
  webkit_web_view_load_uri(vue_, contexte_.adresse_page().c_str());
  if (r.maximisee) gtk_window_maximize(f);
  if (r.plein_ecran) gtk_window_fullscreen(f);
  if (r.visible) {
    gtk_widget_show_all(fenetre_);
    gtk_window_present(f);
  }
  // Set only here, after the window exists, so fenetre() returns handles only from this point on.
  ouverte_ = true;
  if (constructeur_.instance) {
    // A later launch of the program restores and focuses this window.
    constructeur_.instance->sur_activation([this] {
      restaurer();
      donner_focus();
    });
  }
}

void Coquille::brancher_automatisation() {
  webkit_web_context_set_automation_allowed(contexte_web_, TRUE);
  g_signal_connect(contexte_web_, "automation-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer c) {
                     auto* coquille = static_cast<Coquille*>(c);
                     WebKitApplicationInfo* info = webkit_application_info_new();
                     webkit_application_info_set_name(info, coquille->contexte().nom.c_str());
                     webkit_automation_session_set_application_info(session, info);
                     webkit_application_info_unref(info);
                     // WebDriver's request for a new view gets the one existing view, so the
                     // driver always acts on the real window.
                     g_signal_connect(
                         session, "create-web-view",
                         G_CALLBACK(+[](WebKitAutomationSession*, gpointer c) -> WebKitWebView* {
                           return static_cast<Coquille*>(c)->vue_;
                         }),
                         c);
                   }),
                   this);
}

int Coquille::executer() {
  // Blocks until gtk_main_quit, which the destroy handler or quitter calls.
  gtk_main();
  return code_sortie_;
}

Resultat<std::unique_ptr<Coquille, void (*)(Coquille*)>> construire(Constructeur constructeur,
                                                                    ContexteApplication contexte,
                                                                    int& argc, char**& argv) {
  using Pointeur = std::unique_ptr<Coquille, void (*)(Coquille*)>;
  // The builder is checked before GTK starts. The program and application names are set before
  // gtk_init_check, so the display connection uses them.
  if (!constructeur.partage) return Echec("aucun état partagé n'est enregistré");
  if (!constructeur.gestionnaire) return Echec("aucun gestionnaire de commandes n'est enregistré");
  g_set_prgname(contexte.paquet.c_str());
  g_set_application_name(contexte.nom.c_str());
  if (!gtk_init_check(&argc, &argv)) return Echec("impossible d'ouvrir l'affichage");
  // The captureless lambda converts to the plain function pointer that the pointer type requires.
  Pointeur coquille(new Coquille(std::move(constructeur), std::move(contexte)),
                    [](Coquille* c) { delete c; });
  // An error from ouvrir is passed on, and the pointer deletes the half-built shell.
  if (auto ouverte = coquille->ouvrir(); !ouverte) return std::unexpected(ouverte.error());
  return coquille;
}

int executer(Coquille& coquille) { return coquille.executer(); }

}  // namespace vornal::coquille
