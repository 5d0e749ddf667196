// The instance is a lock file in the data folder, whatever the buses; the
// session bus (GApplication's Activate call) only carries a later start's
// request to the first window.
#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "plateforme/instance.hpp"
#include "plateforme/portee.hpp"
#include "plateforme/verrou.hpp"

namespace vornal::plateforme {

namespace fs = std::filesystem;

struct Instance::Etat {
  bool tenue = false;
  GApplication* application = nullptr;  // held on the bus
  std::string nom;                      // its bus name
  std::optional<VerrouFichier> verrou;  // instance.verrou
  std::function<void()> activer;
  bool activation_en_attente = false;
};

namespace {

// The session bus only when one is named or sits at its usual place: asking
// GDBus without either may start a bus daemon of its own.
GDBusConnection* bus_de_session() {
  const char* adresse = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!adresse || !*adresse) {
    const char* execution = std::getenv("XDG_RUNTIME_DIR");
    struct stat s {};
    if (!execution || !*execution || ::stat((std::string(execution) + "/bus").c_str(), &s) != 0 ||
        !S_ISSOCK(s.st_mode))
      return nullptr;
  }
  return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

// A valid application id (bus name) of its own for each data folder.
std::string identifiant(const fs::path& dossier) {
  std::error_code erreur;
  fs::path absolu = fs::weakly_canonical(dossier, erreur);
  if (erreur) absolu = dossier;
  gchar* empreinte = g_compute_checksum_for_string(G_CHECKSUM_SHA256, absolu.c_str(), -1);
  std::string id = "fr.vornal.lanceur.d" + std::string(empreinte, 32);
  g_free(empreinte);
  return id;
}

void sur_activate(GApplication*, gpointer donnee) {
  auto* etat = static_cast<Instance::Etat*>(donnee);
  if (etat->activer) {
    etat->activer();
  } else {
    etat->activation_en_attente = true;
  }
}

// Takes the name, for later starts to reach this window; false when
// another process holds it. A service does not become the remote of the
// holder: that would wait for a frozen holder's answer.
bool prendre_le_nom(Instance::Etat& etat, const fs::path& dossier) {
  etat.nom = identifiant(dossier);
  GApplication* application = g_application_new(etat.nom.c_str(), G_APPLICATION_IS_SERVICE);
  g_signal_connect(application, "activate", G_CALLBACK(sur_activate), &etat);
  if (!g_application_register(application, nullptr, nullptr)) {
    g_object_unref(application);
    return false;
  }
  etat.application = application;
  return true;
}

// Asks the first launcher to come forward without waiting for its answer:
// one that is frozen or gone never holds this start up.
void appeler_le_premier(GDBusConnection* bus, const fs::path& dossier) {
  const std::string nom = identifiant(dossier);
  std::string objet = "/" + nom;
  for (char& c : objet) c = c == '.' ? '/' : c;
  GVariantBuilder rien;
  g_variant_builder_init(&rien, G_VARIANT_TYPE("a{sv}"));
  g_dbus_connection_call(bus, nom.c_str(), objet.c_str(), "org.gtk.Application", "Activate",
                         g_variant_new("(a{sv})", &rien), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                         -1, nullptr, nullptr, nullptr);
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

}  // namespace

Instance::Instance(std::unique_ptr<Etat> etat) : etat_(std::move(etat)) {}

Instance::~Instance() {
  if (etat_ && etat_->application) g_object_unref(etat_->application);
}

std::unique_ptr<Instance> Instance::reclamer(const fs::path& dossier) {
  auto etat = std::make_unique<Etat>();
  // No lock file in a folder another user could have laid out for us.
  auto pret = creer_dossier_prive(dossier);
  auto verrou = pret ? VerrouFichier::prendre(dossier / "instance.verrou")
                     : Resultat<std::optional<VerrouFichier>>(Echec(pret.error()));
  GDBusConnection* bus = bus_de_session();
  if (verrou && !*verrou) {
    // Another launcher of this folder runs, on this bus, another or none.
    if (bus) appeler_le_premier(bus, dossier);
  } else if (verrou) {
    etat->verrou = std::move(**verrou);
    etat->tenue = true;
    if (bus) (void)prendre_le_nom(*etat, dossier);
  } else if (!bus || prendre_le_nom(*etat, dossier)) {
    // A folder where no lock can be made: the bus alone decides, or nothing.
    etat->tenue = true;
  } else {
    appeler_le_premier(bus, dossier);
  }
  if (bus) g_object_unref(bus);
  return std::unique_ptr<Instance>(new Instance(std::move(etat)));
}

bool Instance::tenue() const { return etat_->tenue; }

void Instance::sur_activation(std::function<void()> activer) {
  etat_->activer = std::move(activer);
  if (etat_->activation_en_attente && etat_->activer) {
    etat_->activation_en_attente = false;
    etat_->activer();
  }
}

void Instance::ceder() {
  if (etat_->application) {
    // Released at once, not whenever the object goes: the new launcher is
    // about to ask for the name.
    if (GDBusConnection* bus = g_application_get_dbus_connection(etat_->application)) {
      GVariant* r = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "ReleaseName", g_variant_new("(s)", etat_->nom.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
          -1, nullptr, nullptr);
      if (r) g_variant_unref(r);
    }
    g_object_unref(etat_->application);
    etat_->application = nullptr;
  }
  etat_->verrou.reset();
  etat_->tenue = false;
}

}  // namespace vornal::plateforme
