/*
 * Test helpers that run the program on a private X display and drive its web view through
 * WebKitWebDriver. Bureau starts Xvfb, and openbox if asked, and gives the environment that points
 * clients at that display. It reads or changes window state through xprop, xdotool or direct XCB
 * calls. Pilote needs a working Bureau. It starts WebKitWebDriver on a free loopback port, opens a
 * session that launches the program, and waits for the page's script. It then sends scripts and
 * screenshot requests as JSON over HTTP with libcurl, and its destructor deletes the session
 * before stopping the driver.
 */
#include "coquille/aides/bureau.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <glib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>

namespace vornal::test {

namespace {

using namespace std::chrono_literals;

// Waits (bounded) until the check holds.
template <class F>
bool jusqua(F verifier, std::chrono::milliseconds limite) {
  const auto fin = std::chrono::steady_clock::now() + limite;
  for (;;) {
    // The check runs before the deadline test, so even a zero limit checks once.
    if (verifier()) return true;
    if (std::chrono::steady_clock::now() >= fin) return false;
    std::this_thread::sleep_for(50ms);
  }
}

int port_libre() {
  // Binding to port 0 on loopback lets the kernel pick a free port, which is read back before the
  // socket closes. Another process may take that port before the driver binds it, which the Pilote
  // constructor retries against.
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t taille = sizeof adresse;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&adresse), &taille) == 0) {
    // Stays 0 if socket, bind or getsockname failed.
    port = ntohs(adresse.sin_port);
  }
  close(s);
  return port;
}

// Bounds against a hang for what a loaded machine makes slow (starting the
// browser and its page on 2 cores beside a whole suite), never a measure.
constexpr auto attente_demarrage = 300s;

// libcurl write callback: appends each chunk to the std::string given as WRITEDATA, and returns
// the full byte count, since any other count makes curl abort the transfer.
size_t recevoir(char* donnees, size_t taille, size_t n, void* sortie) {
  static_cast<std::string*>(sortie)->append(donnees, taille * n);
  return taille * n;
}

}  // namespace

Bureau::Bureau(const std::string& ecran, bool gestionnaire) {
  // Xvfb picks a free display itself and writes its number on the pipe.
  int tube[2];
  // Failures are kept in erreur_ and the constructor returns early; Pilote checks erreur() before
  // using the display.
  if (pipe(tube) != 0) {
    erreur_ = "pipe";
    return;
  }
  // Only the read end is close-on-exec, because the write end must stay open in Xvfb, which
  // -displayfd names.
  fcntl(tube[0], F_SETFD, FD_CLOEXEC);
  serveur_ = Processus({"Xvfb", "-displayfd", std::to_string(tube[1]), "-screen", "0", ecran,
                        "-nolisten", "tcp", "-noreset"},
                       {}, tube[1]);
  // The parent drops its copy of the write end, so a read returns 0 once Xvfb exits without
  // writing.
  close(tube[1]);
  std::string numero;
  const auto fin = std::chrono::steady_clock::now() + 60s;
  // Reads until a newline ends the display number, polling in 1 s steps within a 60 s bound;
  // end-of-file or a read error stops early.
  while (numero.find('\n') == std::string::npos && std::chrono::steady_clock::now() < fin) {
    pollfd p{tube[0], POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    char c[16];
    const auto lu = read(tube[0], c, sizeof c);
    if (lu <= 0) break;
    numero.append(c, std::size_t(lu));
  }
  close(tube[0]);
  if (numero.find('\n') == std::string::npos) {
    erreur_ = "Xvfb n'a pas donné de numéro d'affichage";
    return;
  }
  // For example, "99\n" from Xvfb gives ":99".
  affichage_ = ":" + numero.substr(0, numero.find('\n'));
  if (!gestionnaire) return;

  // openbox runs with env(), so it joins the new display.
  gestionnaire_ = Processus({"openbox", "--sm-disable"}, env());
  const bool pret = jusqua(
      [&] {
        // Once openbox runs it sets _NET_SUPPORTING_WM_CHECK on the root; until then xprop's
        // output lacks "window id".
        auto s = x({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
        return s && s->find("window id") != std::string::npos;
      },
      60s);
  if (!pret) erreur_ = "openbox n'a pas démarré sur " + affichage_;
}

// An empty WAYLAND_DISPLAY and GDK_BACKEND=x11 keep GTK clients on this X display even inside a
// Wayland session.
std::vector<std::string> Bureau::env() const {
  // Settings from a key file in the test's own config folder, never dconf.
  return {"DISPLAY=" + affichage_, "GDK_BACKEND=x11", "NO_AT_BRIDGE=1",
          "WAYLAND_DISPLAY=", "GSETTINGS_BACKEND=keyfile"};
}

// Returns whatever sortie_de gives for the command run with this display's env().
std::optional<std::string> Bureau::x(std::vector<std::string> arguments) const {
  return sortie_de(arguments, env());
}

// True only if the window's _NET_WM_STATE lists HIDDEN; a failed xprop reads as not hidden.
bool Bureau::cachee(const std::string& fenetre) const {
  return x({"xprop", "-id", fenetre, "_NET_WM_STATE"}).value_or("").find("_NET_WM_STATE_HIDDEN") !=
         std::string::npos;
}

// Sends an EWMH _NET_CLOSE_WINDOW client message to the root, which the window manager turns into
// a close request, as it would for a pager.
bool Bureau::demander_fermeture(const std::string& fenetre) const {
  xcb_connection_t* c = xcb_connect(affichage_.c_str(), nullptr);
  // xcb_connect returns an error connection rather than null, so the guard disconnects on every
  // return path.
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> garde(c, &xcb_disconnect);
  if (xcb_connection_has_error(c)) return false;
  constexpr char nom[] = "_NET_CLOSE_WINDOW";
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atome(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof nom - 1, nom), nullptr), &std::free);
  if (!atome) return false;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  // Parsed with base 0, so both a 0x-prefixed hex id and a decimal id work.
  message.window = static_cast<xcb_window_t>(std::stoul(fenetre, nullptr, 0));
  message.type = atome->atom;
  message.data.data32[0] = XCB_CURRENT_TIME;
  message.data.data32[1] = 2;  // from a pager
  const xcb_window_t racine = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  // Sent to the root with the substructure masks, where the window manager listens for such
  // requests.
  xcb_send_event(c, 0, racine,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  // A round trip: the request has reached the server when this returns.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  return !xcb_connection_has_error(c);
}

// Deleter for annonce_, the connection that annoncer_zone_de_travail keeps open.
void Bureau::Deconnexion::operator()(xcb_connection_t* c) const { xcb_disconnect(c); }

// Acts as an EWMH window manager announcing a work area. It makes a 1x1 input-only check window,
// referenced from itself and from the root, lists _NET_WORKAREA in _NET_SUPPORTED, and sets the
// area. The connection stays open in annonce_, because X destroys a client's windows when it
// disconnects, which would drop the check window.
bool Bureau::annoncer_zone_de_travail(int x, int y, int largeur, int hauteur) {
  // A second call closes the previous connection and replaces it.
  annonce_.reset(xcb_connect(affichage_.c_str(), nullptr));
  xcb_connection_t* c = annonce_.get();
  if (!c || xcb_connection_has_error(c)) return false;
  // Gives XCB_ATOM_NONE when the atom cannot be interned.
  auto atome = [&](std::string_view nom) -> xcb_atom_t {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(nom.size()), nom.data()),
                              nullptr),
        &std::free);
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  };
  const xcb_screen_t* ecran = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t verification = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, verification, ecran->root, -1, -1, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  const xcb_atom_t controle = atome("_NET_SUPPORTING_WM_CHECK");
  const xcb_atom_t zone = atome("_NET_WORKAREA");
  for (const xcb_window_t porteuse : {verification, ecran->root})
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, porteuse, controle, XCB_ATOM_WINDOW, 32, 1,
                        &verification);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, ecran->root, atome("_NET_SUPPORTED"), XCB_ATOM_ATOM,
                      32, 1, &zone);
  // Four 32-bit CARDINALs in the order x, y, width, height; for example (0, 30, 1024, 738) leaves
  // a 30-pixel band at the top.
  const std::uint32_t valeurs[] = {std::uint32_t(x), std::uint32_t(y), std::uint32_t(largeur),
                                   std::uint32_t(hauteur)};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, ecran->root, zone, XCB_ATOM_CARDINAL, 32, 4,
                      valeurs);
  // A round trip: the properties are set when this returns.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  return !xcb_connection_has_error(c);
}

// Lists top-level windows that are override-redirect, viewable, input-output, larger than 1x1 and
// overlapping the screen, the kind popups and menus use. Returns an empty list if the display or
// tree cannot be read.
std::vector<std::uint32_t> Bureau::surgissantes() const {
  std::vector<std::uint32_t> fenetres;
  xcb_connection_t* c = xcb_connect(affichage_.c_str(), nullptr);
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> garde(c, &xcb_disconnect);
  if (xcb_connection_has_error(c)) return fenetres;
  const xcb_screen_t* ecran = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> arbre(
      xcb_query_tree_reply(c, xcb_query_tree(c, ecran->root), nullptr), &std::free);
  if (!arbre) return fenetres;
  const xcb_window_t* enfants = xcb_query_tree_children(arbre.get());
  for (int i = 0; i < xcb_query_tree_children_length(arbre.get()); ++i) {
    const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributs(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, enfants[i]), nullptr),
        &std::free);
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> g(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, enfants[i]), nullptr), &std::free);
    // A window whose attributes or geometry cannot be read, for example one destroyed meanwhile,
    // is skipped.
    if (!attributs || !g || !attributs->override_redirect ||
        attributs->map_state != XCB_MAP_STATE_VIEWABLE ||
        attributs->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
      continue;
    // GTK keeps small helper windows mapped off-screen.
    const bool a_l_ecran = g->x + g->width > 0 && g->y + g->height > 0 &&
                           g->x < ecran->width_in_pixels && g->y < ecran->height_in_pixels;
    if (a_l_ecran && g->width > 1 && g->height > 1) fenetres.push_back(enfants[i]);
  }
  return fenetres;
}

Pilote::Pilote(Bureau& bureau, const std::filesystem::path& programme,
               std::vector<std::string> arguments)
    : bureau_(bureau) {
  // A broken Bureau becomes this Pilote's error, and nothing is started.
  if (bureau.erreur()) {
    erreur_ = bureau.erreur();
    return;
  }
  // A port taken between the probe and the driver's bind: try another.
  for (int essai = 0; essai < 5 && session_.empty(); ++essai) {
    // Each try uses a new port and a new driver; the loop ends once a session id is set, or after
    // five tries.
    port_ = port_libre();
    pilote_ = Processus({"WebKitWebDriver", "--port=" + std::to_string(port_), "--host=local"},
                        bureau.env());
    // Ready once the driver process runs and answers /status with status 200 and a JSON object.
    const bool pret =
        jusqua([&] { return pilote_.en_cours() && requete("GET", "/status", nullptr).has_value(); },
               attente_demarrage);
    if (!pret) {
      // The failed driver is stopped before the next try.
      pilote_.arreter();
      erreur_ = "WebKitWebDriver ne répond pas";
      continue;
    }
    // webkitgtk:browserOptions tells the driver which program to launch as the browser, and with
    // which arguments.
    const nlohmann::json capacites = {
        {"capabilities",
         {{"alwaysMatch",
           {{"webkitgtk:browserOptions",
             {{"binary", programme.string()}, {"args", arguments}}}}}}}};
    auto reponse = requete("POST", "/session", &capacites);
    // A refused session ends the constructor at once, with no further tries.
    if (!reponse) {
      erreur_ = "session impossible : " + reponse.error().texte;
      return;
    }
    // A missing sessionId gives an empty string, which keeps the loop going.
    session_ = (*reponse).value("sessionId", "");
    erreur_.reset();
  }
  if (session_.empty()) return;
  // Scripts may run up to 60000 ms (60 s) before the driver times them out; the reply is not
  // checked.
  const nlohmann::json delais = {{"script", 60000}};
  requete("POST", "/session/" + session_ + "/timeouts", &delais);
  // The page is loaded by the program itself; wait for its script.
  if (!attendre_vrai("return document.readyState === 'complete' && !!window.coquille;",
                     std::chrono::duration_cast<std::chrono::seconds>(attente_demarrage))) {
    erreur_ = "la page ne s'est pas chargée";
  }
}

Pilote::~Pilote() {
  // The session is deleted first, while the driver still runs to receive the request.
  if (!session_.empty()) requete("DELETE", "/session/" + session_, nullptr);
  pilote_.arreter();
}

// Sends one WebDriver request to the local driver and returns the reply's value member; a
// transport failure, a non-object reply or a non-200 status becomes an Echec.
Resultat<nlohmann::json> Pilote::requete(const std::string& methode, const std::string& chemin,
                                         const nlohmann::json* corps) {
  CURL* c = curl_easy_init();
  if (!c) return Echec("curl");
  std::string recu;
  const std::string adresse = "http://127.0.0.1:" + std::to_string(port_) + chemin;
  // envoi must outlive curl_easy_perform, because CURLOPT_POSTFIELDS keeps only the pointer.
  const std::string envoi = corps ? corps->dump() : std::string();
  curl_slist* entetes = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(c, CURLOPT_URL, adresse.c_str());
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, methode.c_str());
  if (corps) curl_easy_setopt(c, CURLOPT_POSTFIELDS, envoi.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, entetes);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, recevoir);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &recu);
  // NOSIGNAL keeps libcurl from using signals for its timeouts, which a multithreaded test process
  // needs.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // The client's own limit: a session the program never answers would hang.
  // Opening the session starts the program and waits for it.
  curl_easy_setopt(c, CURLOPT_TIMEOUT, long(attente_demarrage.count()));
  // Connecting gets only 5 s, since the driver is local.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 5L);
  const CURLcode code = curl_easy_perform(c);
  long statut = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &statut);
  curl_slist_free_all(entetes);
  curl_easy_cleanup(c);
  if (code != CURLE_OK) return Echec(curl_easy_strerror(code));
  auto json = nlohmann::json::parse(recu, nullptr, false);
  // WebDriver wraps every reply in an object; anything else is returned as raw text in the error.
  if (json.is_discarded() || !json.is_object()) return Echec("réponse illisible : " + recu);
  auto valeur = json.value("value", nlohmann::json());
  if (statut != 200) {
    // A WebDriver error's value holds error and message, joined here as "error : message".
    return Echec(valeur.is_object()
                     ? valeur.value("error", "") + " : " + valeur.value("message", "")
                     : recu);
  }
  // On success this may be null, for instance for a script that returns nothing.
  return valeur;
}

// Runs a synchronous script in the page; its return value comes back as JSON.
Resultat<nlohmann::json> Pilote::executer(const std::string& script, nlohmann::json arguments) {
  const nlohmann::json corps = {{"script", script}, {"args", std::move(arguments)}};
  return requete("POST", "/session/" + session_ + "/execute/sync", &corps);
}

// The script must call its last argument, the callback WebDriver appends, to finish; the 60 s
// script timeout set in the constructor bounds it.
Resultat<nlohmann::json> Pilote::executer_async(const std::string& script,
                                                nlohmann::json arguments) {
  const nlohmann::json corps = {{"script", script}, {"args", std::move(arguments)}};
  return requete("POST", "/session/" + session_ + "/execute/async", &corps);
}

// Polls the script every 50 ms until it returns exactly JSON true; errors and other values count
// as not yet.
bool Pilote::attendre_vrai(const std::string& script, std::chrono::seconds limite) {
  return jusqua(
      [&] {
        auto r = executer(script);
        return r && *r == true;
      },
      limite);
}

// The driver sends the screenshot as base64 PNG text, decoded here into raw bytes.
Resultat<std::string> Pilote::capture() {
  auto r = requete("GET", "/session/" + session_ + "/screenshot", nullptr);
  if (!r) return std::unexpected(r.error());
  if (!r->is_string()) return Echec("capture sans image");
  const auto texte = r->get<std::string>();
  gsize taille = 0;
  guchar* octets = g_base64_decode(texte.c_str(), &taille);
  // The decoded buffer is copied into the string, then freed with g_free.
  std::string png(reinterpret_cast<const char*>(octets), taille);
  g_free(octets);
  return png;
}

std::optional<std::string> Pilote::fenetre_x() {
  // Found once while visible: a minimised window is no longer "visible".
  if (fenetre_) return fenetre_;
  std::optional<std::string> id;
  jusqua(
      [&] {
        // Looks for visible windows titled exactly Vornal (an anchored pattern), for up to 30 s,
        // and takes the first id in the output.
        auto s = bureau_.x({"xdotool", "search", "--onlyvisible", "--name", "^Vornal$"});
        if (s && !s->empty()) id = s->substr(0, s->find('\n'));
        return id.has_value();
      },
      30s);
  // A failed search is stored as nullopt, so the next call searches again.
  fenetre_ = id;
  return id;
}

std::optional<Geometrie> Pilote::geometrie() {
  const auto id = fenetre_x();
  if (!id) return std::nullopt;
  // xdotool --shell prints KEY=value lines such as X=10 or WIDTH=800; other keys are ignored, and
  // a missing key leaves that member as Geometrie starts it.
  auto s = bureau_.x({"xdotool", "getwindowgeometry", "--shell", *id});
  if (!s) return std::nullopt;
  Geometrie g;
  std::istringstream lignes(*s);
  for (std::string l; std::getline(lignes, l);) {
    const auto egal = l.find('=');
    if (egal == std::string::npos) continue;
    const auto nom = l.substr(0, egal);
    const int v = std::atoi(l.c_str() + egal + 1);
    if (nom == "X") g.x = v;
    if (nom == "Y") g.y = v;
    if (nom == "WIDTH") g.largeur = v;
    if (nom == "HEIGHT") g.hauteur = v;
  }
  return g;
}

}  // namespace vornal::test
