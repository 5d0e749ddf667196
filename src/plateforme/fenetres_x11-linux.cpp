/*
 * Finds the visible, ownerless top-level windows of a process on an X11 display and sets their
 * _NET_WM_ICON, over XCB. `ouvrir` connects once and interns the atoms into `Etat`.
 * `fenetres_du_processus` walks each screen's client windows, taken from the window manager's list
 * or else from the root's children and the WM_STATE windows inside frames. It matches each
 * window's pid, read from _NET_WM_PID or from X-Resource. Every reply is freed through `Reponse`,
 * and a broken connection makes the later calls fail without asking the server.
 */
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "plateforme/fenetres_x11.hpp"

// XCB rather than Xlib: Xlib sends request errors and a lost connection to
// process-wide handlers (which exit by default, and belong to GTK in the
// launcher); XCB hands each error back to the request that caused it.

namespace vornal::plateforme {

namespace {

// The depth to which a top-level window is searched for the client window
// that a reparenting window manager put inside its frame.
constexpr int profondeur_max = 8;

// Owns an XCB reply, which libxcb allocates with malloc and so must be freed with std::free; a
// failed request leaves it null.
template <class T>
using Reponse = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reponse<T> reponse(T* r) {
  return Reponse<T>(r, &std::free);
}

// Interns the atom by name, creating it when absent since only_if_exists is 0; XCB_ATOM_NONE when
// the request fails.
xcb_atom_t atome(xcb_connection_t* c, std::string_view nom) {
  auto r = reponse(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(nom.size()), nom.data()), nullptr));
  return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

// State shared by EcranX11's methods: the connection, whether X-Resource 1.2 can be used, and the
// atoms interned at opening.
struct EcranX11::Etat {
  xcb_connection_t* connexion = nullptr;
  bool xres = false;
  xcb_atom_t liste_clients = XCB_ATOM_NONE;
  xcb_atom_t pid = XCB_ATOM_NONE;
  xcb_atom_t etat_wm = XCB_ATOM_NONE;
  xcb_atom_t icone = XCB_ATOM_NONE;

  // The property's 32-bit values when it exists with that type; none when it
  // is absent (or the window is gone).
  std::optional<std::vector<std::uint32_t>> propriete(xcb_window_t fenetre, xcb_atom_t nom,
                                                      xcb_atom_t type) {
    // Reads at most 1<<20 32-bit units of the property. When its type is not `type`, the server
    // sends no data, so an empty list comes back rather than none.
    auto r = reponse(xcb_get_property_reply(
        connexion, xcb_get_property(connexion, 0, fenetre, nom, type, 0, 1u << 20), nullptr));
    if (!r || r->type == XCB_ATOM_NONE) return std::nullopt;
    std::vector<std::uint32_t> valeurs;
    if (r->format == 32 && r->type == type) {
      const auto* debut = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
      // The value length is in bytes, so dividing by 4 gives the count of 32-bit values.
      valeurs.assign(debut, debut + xcb_get_property_value_length(r.get()) / 4);
    }
    return valeurs;
  }

  bool a_propriete(xcb_window_t fenetre, xcb_atom_t nom) {
    // A length of 0 and any type: only the reply's type matters, and it is NONE when the property
    // is absent.
    auto r = reponse(xcb_get_property_reply(
        connexion, xcb_get_property(connexion, 0, fenetre, nom, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
        nullptr));
    return r && r->type != XCB_ATOM_NONE;
  }

  std::vector<xcb_window_t> enfants(xcb_window_t fenetre) {
    // An empty list when the query fails, as for a window destroyed in the meantime.
    auto r = reponse(xcb_query_tree_reply(connexion, xcb_query_tree(connexion, fenetre), nullptr));
    if (!r) return {};
    const xcb_window_t* debut = xcb_query_tree_children(r.get());
    return {debut, debut + xcb_query_tree_children_length(r.get())};
  }

  // The window below `fenetre` that carries WM_STATE, searched level by level.
  std::optional<xcb_window_t> client_sous(xcb_window_t fenetre, int profondeur) {
    // Gives up below profondeur_max levels, which bounds the round trips on deep trees.
    if (profondeur > profondeur_max) return std::nullopt;
    const auto liste = enfants(fenetre);
    // Every child at this level is checked before any is descended into, so the shallowest
    // WM_STATE window wins, the first in query_tree's order.
    for (xcb_window_t e : liste) {
      if (a_propriete(e, etat_wm)) return e;
    }
    for (xcb_window_t e : liste) {
      if (auto c = client_sous(e, profondeur + 1)) return c;
    }
    return std::nullopt;
  }

  // With no window manager's list, every child of the root stands for the
  // client window it holds, or for itself when none holds WM_STATE (no
  // window manager at all).
  std::vector<xcb_window_t> clients(xcb_window_t racine) {
    if (liste_clients != XCB_ATOM_NONE) {
      // An absent list falls through to the tree walk; a list of another type gives an empty
      // result instead.
      if (auto liste = propriete(racine, liste_clients, XCB_ATOM_WINDOW))
        return {liste->begin(), liste->end()};
    }
    std::vector<xcb_window_t> resultat;
    for (xcb_window_t haut : enfants(racine)) {
      // A top-level window carrying WM_STATE is itself the client; otherwise the client found
      // inside its frame stands for it, or else the top-level window itself.
      if (a_propriete(haut, etat_wm)) {
        resultat.push_back(haut);
      } else {
        resultat.push_back(client_sous(haut, 1).value_or(haut));
      }
    }
    return resultat;
  }

  std::optional<int> pid_de(xcb_window_t fenetre) {
    // _NET_WM_PID comes first. If present with anything but exactly one value, there is no pid and
    // X-Resource is not asked.
    if (auto valeurs = propriete(fenetre, pid, XCB_ATOM_CARDINAL)) {
      if (valeurs->size() == 1) return static_cast<int>((*valeurs)[0]);
      return std::nullopt;
    }
    // Otherwise the server's own record of the client's pid is used, only when X-Resource 1.2 was
    // negotiated in ouvrir.
    if (!xres) return std::nullopt;
    xcb_res_client_id_spec_t demande{fenetre, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    auto r = reponse(xcb_res_query_client_ids_reply(
        connexion, xcb_res_query_client_ids(connexion, 1, &demande), nullptr));
    if (!r) return std::nullopt;
    for (auto it = xcb_res_query_client_ids_ids_iterator(r.get()); it.rem;
         xcb_res_client_id_value_next(&it)) {
      // Only an id of the local-client-pid kind holding exactly one value is taken.
      if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
          xcb_res_client_id_value_value_length(it.data) == 1)
        return static_cast<int>(*xcb_res_client_id_value_value(it.data));
    }
    return std::nullopt;
  }

  bool visible_sans_proprietaire(xcb_window_t fenetre) {
    auto attributs = reponse(xcb_get_window_attributes_reply(
        connexion, xcb_get_window_attributes(connexion, fenetre), nullptr));
    // Unmapped and override-redirect windows are left out, and so below are transient windows
    // carrying WM_TRANSIENT_FOR.
    if (!attributs || attributs->map_state != XCB_MAP_STATE_VIEWABLE ||
        attributs->override_redirect)
      return false;
    return !a_propriete(fenetre, XCB_ATOM_WM_TRANSIENT_FOR);
  }
};

EcranX11::EcranX11(std::unique_ptr<Etat> etat) : etat_(std::move(etat)) {}

EcranX11::~EcranX11() { xcb_disconnect(etat_->connexion); }

std::unique_ptr<EcranX11> EcranX11::ouvrir() {
  const char* affichage = std::getenv("DISPLAY");
  // An unset or empty DISPLAY means there is no X display to open: null.
  if (!affichage || !*affichage) return nullptr;
  auto etat = std::make_unique<Etat>();
  etat->connexion = xcb_connect(affichage, nullptr);
  // xcb_connect returns an object even on failure, so it is checked for an error and still
  // disconnected.
  if (xcb_connection_has_error(etat->connexion)) {
    xcb_disconnect(etat->connexion);
    return nullptr;
  }
  xcb_connection_t* c = etat->connexion;
  // X-Resource counts only when the extension is present and the server answers version 1.2 or
  // later.
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_res_id);
  if (extension && extension->present) {
    auto version = reponse(xcb_res_query_version_reply(c, xcb_res_query_version(c, 1, 2), nullptr));
    etat->xres = version && (version->server_major > 1 ||
                             (version->server_major == 1 && version->server_minor >= 2));
  }
  etat->liste_clients = atome(c, "_NET_CLIENT_LIST");
  etat->pid = atome(c, "_NET_WM_PID");
  etat->etat_wm = atome(c, "WM_STATE");
  etat->icone = atome(c, "_NET_WM_ICON");
  return std::unique_ptr<EcranX11>(new EcranX11(std::move(etat)));
}

// Once the connection breaks, XCB keeps it in error, so callers get empty lists or false.
bool EcranX11::coupe() const { return xcb_connection_has_error(etat_->connexion) != 0; }

std::vector<std::uint32_t> EcranX11::fenetres_du_processus(int pid) {
  std::vector<std::uint32_t> resultat;
  if (coupe()) return resultat;
  // Each screen of the display is searched, its own root giving its client windows.
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(etat_->connexion)); it.rem;
       xcb_screen_next(&it)) {
    for (xcb_window_t fenetre : etat_->clients(it.data->root)) {
      // A window whose pid cannot be found compares as none and is skipped.
      if (etat_->pid_de(fenetre) == pid && etat_->visible_sans_proprietaire(fenetre))
        resultat.push_back(fenetre);
    }
  }
  return resultat;
}

bool EcranX11::poser_icone(std::uint32_t fenetre, const std::vector<ImageIcone>& images) {
  if (coupe() || etat_->icone == XCB_ATOM_NONE || images.empty()) return false;
  // Each image as its width, its height, then its pixels.
  std::vector<std::uint32_t> donnees;
  for (const ImageIcone& image : images) {
    donnees.push_back(static_cast<std::uint32_t>(image.cote));
    donnees.push_back(static_cast<std::uint32_t>(image.cote));
    donnees.insert(donnees.end(), image.pixels.begin(), image.pixels.end());
  }
  // The checked form lets xcb_request_check wait for the server's verdict, so a window that has
  // vanished gives false.
  xcb_void_cookie_t cookie = xcb_change_property_checked(
      etat_->connexion, XCB_PROP_MODE_REPLACE, fenetre, etat_->icone, XCB_ATOM_CARDINAL, 32,
      static_cast<std::uint32_t>(donnees.size()), donnees.data());
  auto erreur = reponse(xcb_request_check(etat_->connexion, cookie));
  // A lost connection yields no error reply, hence the second check with coupe().
  return !erreur && !coupe();
}

}  // namespace vornal::plateforme
