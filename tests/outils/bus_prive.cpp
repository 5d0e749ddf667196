/*
 * Starts a private dbus-daemon once per process, plus a gnome-keyring-daemon serving the Secret
 * Service on it for the keyring kind, and points DBUS_SESSION_BUS_ADDRESS at it. bus_prive keeps
 * the Bus and its startup error in function-local statics, so the first call decides the kind and
 * later calls only report on it. sans_bus instead points the variable at a path with no bus, and
 * only while no Bus exists. The keyring helpers call the Secret Service through the process's
 * shared session connection, so they work only once bus_prive has set the address. BacTrousseau
 * chains these: sandbox, bus, unlock, then token cleared.
 */
#include "outils/bus_prive.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "compte/jeton.hpp"
#include "outils/enfant_lie.hpp"
#include "outils/serveur_python.hpp"

extern char** environ;

namespace vornal::test {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view mot_de_passe_trousseau = "mot de passe du trousseau de test";

// Copies this process's environment, dropping each variable that an entry of `ajouts` sets, then
// appends `ajouts`. For example, with PATH=/a and HOME=/b set and ajouts {"HOME=/t"}, the result
// is PATH=/a then HOME=/t. The match is on "NAME=", so HOMEX is kept.
std::vector<std::string> environnement(const std::vector<std::string>& ajouts) {
  std::vector<std::string> lignes;
  for (char** e = environ; *e; ++e) {
    const std::string ligne = *e;
    const std::string nom = ligne.substr(0, ligne.find('='));
    bool remplace = false;
    for (const auto& ajout : ajouts) remplace = remplace || ajout.starts_with(nom + "=");
    if (!remplace) lignes.push_back(ligne);
  }
  lignes.insert(lignes.end(), ajouts.begin(), ajouts.end());
  return lignes;
}

// Returns the first executable named `programme` in these three folders, in this order. PATH is
// not read; nullopt when none has it.
std::optional<std::string> chercher(const char* programme) {
  for (const char* dossier : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    const fs::path chemin = fs::path(dossier) / programme;
    if (::access(chemin.c_str(), X_OK) == 0) return chemin.string();
  }
  return std::nullopt;
}

// One private bus: its temporary folder, its address and the daemons' pids, which stay -1 until
// started.
class Bus {
 public:
  ~Bus() {
    // The process's own connection must not end the process when its bus goes.
    if (GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      g_dbus_connection_set_exit_on_close(session, FALSE);
      g_object_unref(session);
    }
    tuer_processus(trousseau_);
    tuer_processus(bus_);
    std::error_code ignore;
    if (!dossier_.empty()) fs::remove_all(dossier_, ignore);
  }

  // Returns "" on success, otherwise a short reason that bus_prive keeps as the skip text.
  // Whatever was started before a failure is left for the destructor.
  std::string demarrer(GenreBus genre) {
    genre_ = genre;
    // mkdtemp rewrites the trailing XXXXXX in place, hence the mutable buffer.
    std::string modele = "/tmp/vornal-bus-XXXXXX";
    if (!::mkdtemp(modele.data())) return "mkdtemp";
    dossier_ = modele;
    const auto dbus = chercher("dbus-daemon");
    if (!dbus) return "dbus-daemon introuvable (outils/preparer)";
    const fs::path conf = dossier_ / "bus.conf";
    // Session type, a Unix socket inside the folder, EXTERNAL authentication, and a policy letting
    // any peer send, own any name and eavesdrop.
    std::ofstream(conf)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type>\n"
        << "<listen>unix:path=" << (dossier_ / "bus").string() << "</listen>\n"
        << "<auth>EXTERNAL</auth>\n"
           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    // No service folders: nothing is started on demand, only what we start.
    int tube[2];
    // The write end reaches the daemon as its stdout through dup2, which does not carry O_CLOEXEC.
    // Closing the parent's copy right after the launch is what makes a dying daemon give
    // end-of-file below.
    if (::pipe2(tube, O_CLOEXEC) != 0) return "pipe";
    bus_ = lancer_lie({*dbus, "--config-file=" + conf.string(), "--nofork", "--print-address=1"},
                      environnement({}), -1, tube[1]);
    ::close(tube[1]);
    std::string ligne;
    pollfd attente{tube[0], POLLIN, 0};
    // Reads until the first newline that --print-address writes, with each poll bounded by 20 s. A
    // read of 0 (the daemon gone) or an error stops the loop early.
    while (ligne.find('\n') == std::string::npos && ::poll(&attente, 1, 20'000) > 0) {
      char tampon[256];
      const ssize_t lus = ::read(tube[0], tampon, sizeof tampon);
      if (lus <= 0) break;
      ligne.append(tampon, static_cast<std::size_t>(lus));
    }
    ::close(tube[0]);
    if (ligne.find('\n') == std::string::npos) return "dbus-daemon n'a pas donne d'adresse";
    // Keeps only the first line, e.g. "unix:path=<dossier>/bus,guid=<hex>"; verifier_connexion
    // relies on the guid part.
    adresse_ = ligne.substr(0, ligne.find('\n'));

    if (genre == GenreBus::trousseau) {
      const auto gnome = chercher("gnome-keyring-daemon");
      if (!gnome) return "gnome-keyring-daemon introuvable (outils/preparer)";
      fs::create_directories(dossier_ / "run");
      // The runtime folder is made owner-only (0700), replacing whatever mode it was created with.
      fs::permissions(dossier_ / "run", fs::perms::owner_all, fs::perm_options::replace);
      fs::create_directories(dossier_ / "donnees");
      int mot[2];
      if (::pipe2(mot, O_CLOEXEC) != 0) return "pipe";
      // With --unlock the daemon reads the password on stdin, so the read end of `mot` becomes its
      // stdin. HOME and the XDG folders point into the temporary folder so its files stay there.
      trousseau_ = lancer_lie(
          {*gnome, "--unlock", "--components=secrets", "--foreground"},
          environnement({"DBUS_SESSION_BUS_ADDRESS=" + adresse_, "HOME=" + dossier_.string(),
                         "XDG_DATA_HOME=" + (dossier_ / "donnees").string(),
                         "XDG_RUNTIME_DIR=" + (dossier_ / "run").string()}),
          mot[0], -1);
      ::close(mot[0]);
      // Writing then closing the pipe gives the daemon the password followed by end of input. The
      // same text unlocks the collection later in deverrouiller_trousseau.
      const std::string secret(mot_de_passe_trousseau);
      (void)!::write(mot[1], secret.data(), secret.size());
      ::close(mot[1]);
      // The name must be owned before the address is exported, or the first Secret Service call
      // could find no one.
      if (!attendre_service()) return "gnome-keyring n'a pas pris org.freedesktop.secrets";
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", adresse_.c_str(), 1);
    return verifier_connexion();
  }

  GenreBus genre() const { return genre_; }

 private:
  // Polls NameHasOwner over a separate connection every 25 ms, up to 800 tries, about 20 s of
  // sleeping. A failed call counts as absent.
  bool attendre_service() {
    GDBusConnection* c = g_dbus_connection_new_for_address_sync(
        adresse_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!c) return false;
    bool present = false;
    // A bound against a daemon that never comes up; it measures nothing.
    for (int essai = 0; essai < 800 && !present; ++essai) {
      GVariant* r = g_dbus_connection_call_sync(
          c, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (r) {
        gboolean a = FALSE;
        g_variant_get(r, "(b)", &a);
        g_variant_unref(r);
        present = a;
      }
      if (!present) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // This connection is private to the wait, so it is closed here rather than left to GLib.
    g_dbus_connection_close_sync(c, nullptr, nullptr);
    g_object_unref(c);
    return present;
  }

  // The process's session connection must be ours, never the user's.
  std::string verifier_connexion() {
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!session) return "connexion au bus prive impossible";
    // The daemon's address ends with its guid. A session connection GLib opened earlier to another
    // bus carries another guid, so the substring test tells them apart.
    const std::string guid = g_dbus_connection_get_guid(session);
    g_dbus_connection_set_exit_on_close(session, FALSE);
    g_object_unref(session);
    if (adresse_.find("guid=" + guid) == std::string::npos)
      return "ce processus est deja connecte a un autre bus de session";
    return {};
  }

  GenreBus genre_ = GenreBus::trousseau;
  fs::path dossier_;
  std::string adresse_;
  pid_t bus_ = -1;
  pid_t trousseau_ = -1;
};

// One Bus per process, created on first use; the static is destroyed at process exit, which runs
// ~Bus.
std::unique_ptr<Bus>& bus_du_processus() {
  static std::unique_ptr<Bus> bus;
  return bus;
}

std::string& erreur_du_processus() {
  static std::string erreur;
  return erreur;
}

}  // namespace

// The Bus is kept even when demarrer failed, so every later call returns the same error without
// retrying. A call asking the other kind is refused even after a success.
EtatBus bus_prive(GenreBus genre) {
  auto& bus = bus_du_processus();
  if (!bus) {
    bus = std::make_unique<Bus>();
    erreur_du_processus() = bus->demarrer(genre);
  }
  if (!erreur_du_processus().empty()) return {false, erreur_du_processus()};
  if (bus->genre() != genre) return {false, "ce processus a deja un bus prive d'un autre genre"};
  return {true, {}};
}

// True only when GLib cannot connect to the unreachable address, i.e. it held no session
// connection yet. False once a private bus exists.
bool sans_bus() {
  if (bus_du_processus()) return false;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vornal-pas-de-bus", 1);
  // A connection GLib already keeps would be used instead of the address.
  GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!session) return true;
  g_object_unref(session);
  return false;
}

namespace {

constexpr const char* service_secrets = "org.freedesktop.secrets";
constexpr const char* chemin_service = "/org/freedesktop/secrets";

// The reply of one call to the keyring on the process's bus, or null.
GVariant* appeler_trousseau(const char* interface, const char* methode, GVariant* arguments) {
  // Each call takes a reference to the shared session connection and drops it afterwards. The
  // reply type is not checked here, and the timeout is 10 s.
  GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!session) return nullptr;
  GVariant* reponse = g_dbus_connection_call_sync(session, service_secrets, chemin_service,
                                                  interface, methode, arguments, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, nullptr);
  g_object_unref(session);
  return reponse;
}

// ReadAlias("default") answers "/" when no collection has that alias. That and a failed call both
// give "".
std::string collection_par_defaut() {
  GVariant* r = appeler_trousseau("org.freedesktop.Secret.Service", "ReadAlias",
                                  g_variant_new("(s)", "default"));
  if (!r) return {};
  const gchar* chemin = nullptr;
  g_variant_get(r, "(&o)", &chemin);
  std::string texte = chemin;
  g_variant_unref(r);
  return texte == "/" ? std::string() : texte;
}

}  // namespace

// True as soon as Lock answers; the returned object list and prompt path are not read.
bool verrouiller_trousseau() {
  const std::string collection = collection_par_defaut();
  if (collection.empty()) return false;
  const gchar* objets[] = {collection.c_str(), nullptr};
  GVariant* r = appeler_trousseau("org.freedesktop.Secret.Service", "Lock",
                                  g_variant_new("(@ao)", g_variant_new_objv(objets, -1)));
  if (!r) return false;
  g_variant_unref(r);
  return true;
}

bool deverrouiller_trousseau() {
  const std::string collection = collection_par_defaut();
  if (collection.empty()) return false;
  // gnome-keyring's own way in, without a prompt: the password travels in
  // a "plain" session of this same connection.
  GVariant* ouverte = appeler_trousseau("org.freedesktop.Secret.Service", "OpenSession",
                                        g_variant_new("(sv)", "plain", g_variant_new_string("")));
  if (!ouverte) return false;
  GVariant* sortie = nullptr;
  const gchar* session = nullptr;
  g_variant_get(ouverte, "(v&o)", &sortie, &session);
  // Secret struct (session, parameters, value, content type): empty parameters, then the keyring
  // password as bytes, as "text/plain".
  GVariant* secret =
      g_variant_new("(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                    g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, mot_de_passe_trousseau.data(),
                                              mot_de_passe_trousseau.size(), 1),
                    "text/plain");
  GVariant* r = appeler_trousseau("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                                  "UnlockWithMasterPassword",
                                  g_variant_new("(o@(oayays))", collection.c_str(), secret));
  // `sortie` is an owned reference and must be released. `session` only borrows from `ouverte`, so
  // `ouverte` is released after the call that used it.
  g_variant_unref(sortie);
  g_variant_unref(ouverte);
  if (!r) return false;
  g_variant_unref(r);
  return true;
}

void BacTrousseau::SetUp() {
  BacASable::SetUp();
  const EtatBus bus = bus_prive(GenreBus::trousseau);
  if (!bus.pret) GTEST_SKIP() << bus.raison;
  (void)deverrouiller_trousseau();  // should an earlier test have left it locked
  effacer_jeton();
}

}  // namespace vornal::test
