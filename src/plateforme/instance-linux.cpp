// The instance on the session bus through GApplication's uniqueness (its
// Activate call is the hand-over), else a lock file in the data folder.
#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "plateforme/instance.hpp"
#include "plateforme/verrou.hpp"

namespace vornal::plateforme {

namespace fs = std::filesystem;

struct Instance::Etat {
  bool tenue = false;
  GApplication* application = nullptr;  // held on the bus
  std::string nom;                      // its bus name
  std::optional<VerrouFichier> verrou;  // held without a bus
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

// On the bus: true when held here; false when another launcher holds it (it
// has been asked to come to the front).
bool par_le_bus(Instance::Etat& etat, GDBusConnection* bus, const fs::path& dossier) {
  etat.nom = identifiant(dossier);
  GApplication* application = g_application_new(etat.nom.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(application, "activate", G_CALLBACK(sur_activate), &etat);
  // A failure with a bus at hand means a holder that does not answer: this
  // start stays out of its way rather than run beside it.
  const bool inscrite = g_application_register(application, nullptr, nullptr);
  if (inscrite && !g_application_get_is_remote(application)) {
    etat.application = application;
    return true;
  }
  if (inscrite) {
    g_application_activate(application);
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
  g_object_unref(application);
  return false;
}

}  // namespace

Instance::Instance(std::unique_ptr<Etat> etat) : etat_(std::move(etat)) {}

Instance::~Instance() {
  if (etat_ && etat_->application) g_object_unref(etat_->application);
}

std::unique_ptr<Instance> Instance::reclamer(const fs::path& dossier) {
  auto etat = std::make_unique<Etat>();
  if (GDBusConnection* bus = bus_de_session()) {
    etat->tenue = par_le_bus(*etat, bus, dossier);
    g_object_unref(bus);
  } else {
    std::error_code ignore;
    fs::create_directories(dossier, ignore);
    auto verrou = VerrouFichier::prendre(dossier / "instance.verrou");
    etat->tenue = !verrou || verrou->has_value();
    if (verrou && *verrou) etat->verrou = std::move(**verrou);
  }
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
