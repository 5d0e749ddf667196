/*
 * Runs a private Xvfb for a test and talks to it through XCB. demarrer spawns Xvfb with
 * -displayfd, so Xvfb picks a free display and reports its number through a pipe; the number is
 * kept in affichage_. icone and definir_liste_clients each open a short-lived connection to that
 * display, so demarrer must have succeeded first. BacAX11 adds one such server to a sandbox
 * fixture and points DISPLAY at it.
 */
#include "outils/serveur_x.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include "outils/premiere_ligne.hpp"

extern char** environ;

namespace vornal::test {

namespace {

// Holds one XCB connection for the length of a call and disconnects in its destructor, on error
// paths too.
struct Connexion {
  xcb_connection_t* c;
  explicit Connexion(const std::string& affichage) : c(xcb_connect(affichage.c_str(), nullptr)) {}
  ~Connexion() { xcb_disconnect(c); }
  bool ok() const { return !xcb_connection_has_error(c); }
  xcb_atom_t atome(const char* nom) const {
    // XCB replies are malloc'd, so they are freed with std::free. An atom that cannot be interned
    // yields XCB_ATOM_NONE.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> r(
        xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::string(nom).size()), nom),
            nullptr),
        &std::free);
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  }
};

}  // namespace

ServeurX::~ServeurX() { arreter(); }

// SIGTERM then a blocking wait, where tuer_processus uses SIGKILL. The display is cleared, so
// affichage() is empty once the server has stopped.
void ServeurX::arreter() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int etat = 0;
    ::waitpid(pid_, &etat, 0);
  }
  pid_ = -1;
  affichage_.clear();
}

std::string ServeurX::demarrer() {
  arreter();
  int tube[2];
  // O_CLOEXEC keeps both pipe ends out of Xvfb, except the write end duplicated onto descriptor 3,
  // which dup2 leaves without the flag.
  if (::pipe2(tube, O_CLOEXEC) != 0) return "pipe";
  // Xvfb picks a free display and writes its number on descriptor 3.
  std::vector<std::string> mots{"Xvfb", "-displayfd", "3",         "-screen",
                                "0",    "640x480x24", "-nolisten", "tcp"};
  std::vector<char*> argv;
  for (auto& mot : mots) argv.push_back(mot.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, tube[1], 3);
  // Xvfb's own output goes to /dev/null, away from the test output.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int erreur = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(tube[1]);
  if (erreur != 0) {
    ::close(tube[0]);
    pid_ = -1;
    return "Xvfb introuvable";
  }
  const std::string ligne = lire_premiere_ligne(tube[0]);
  // The number must end with a newline; anything else, such as an empty read when Xvfb exits,
  // counts as failure.
  if (ligne.find('\n') == std::string::npos) {
    arreter();
    return "Xvfb n'a pas donne d'affichage";
  }
  // For example, a line "7\n" gives ":7".
  affichage_ = ":" + ligne.substr(0, ligne.find('\n'));
  return {};
}

std::optional<std::vector<std::uint32_t>> ServeurX::icone(std::uint32_t fenetre) const {
  Connexion x(affichage_);
  if (!x.ok()) return std::nullopt;
  // The length argument counts 32-bit units, so up to 1<<20 values are requested; a window without
  // the property comes back with type XCB_ATOM_NONE.
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> r(
      xcb_get_property_reply(x.c,
                             xcb_get_property(x.c, 0, fenetre, x.atome("_NET_WM_ICON"),
                                              XCB_ATOM_CARDINAL, 0, 1u << 20),
                             nullptr),
      &std::free);
  if (!r || r->type == XCB_ATOM_NONE || r->format != 32) return std::nullopt;
  const auto* debut = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
  // The value length is in bytes, so dividing by 4 gives the count of 32-bit values.
  return std::vector<std::uint32_t>(debut, debut + xcb_get_property_value_length(r.get()) / 4);
}

void ServeurX::definir_liste_clients(const std::vector<std::uint32_t>& fenetres) const {
  Connexion x(affichage_);
  if (!x.ok()) return;
  // Only the root window of the first screen is written.
  const xcb_window_t racine = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data->root;
  xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, racine, x.atome("_NET_CLIENT_LIST"),
                      XCB_ATOM_WINDOW, 32, static_cast<std::uint32_t>(fenetres.size()),
                      fenetres.data());
  // A request that waits for a reply makes the server process the property change before the
  // connection closes, so a reader sees it once this returns.
  std::free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));  // a round trip
}

void BacAX11::SetUp() {
  BacASable::SetUp();
  // No Xvfb is started when the sandbox setup has already failed fatally.
  if (HasFatalFailure()) return;
  const std::string erreur = x11.demarrer();
  ASSERT_EQ(erreur, "");
  definir_env("DISPLAY", x11.affichage());
}

void BacAX11::TearDown() {
  // The X server stops before the sandbox is torn down.
  x11.arreter();
  BacASable::TearDown();
}

}  // namespace vornal::test
