// The Secret Service over D-Bus through libsecret, on the session bus.

// For the search by object paths, stable in practice though libsecret
// files it under its advanced API.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <memory>
#include <string>

#include "plateforme/secrets.hpp"

namespace vornal::plateforme {

namespace {

const SecretSchema* schema() {
  static const SecretSchema s = {"fr.vornal.lanceur",
                                 SECRET_SCHEMA_NONE,
                                 {{"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

struct LibereTable {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct LibereValeur {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};

// Takes the error, giving its text.
std::string texte(GError* erreur) {
  std::string message = erreur ? erreur->message : "erreur inconnue";
  if (erreur) g_error_free(erreur);
  return message;
}

// libsecret works on the process's session bus. Asking for it first turns
// "no bus" into an immediate error, before libsecret tries anything else.
Resultat<void> bus_present() {
  GError* erreur = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &erreur);
  if (!bus) return Echec("bus de session : " + texte(erreur));
  g_object_unref(bus);
  return {};
}

std::unique_ptr<GHashTable, LibereTable> attributs(const NomSecret& nom) {
  std::unique_ptr<GHashTable, LibereTable> table(
      g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  g_hash_table_insert(table.get(), g_strdup("target"),
                      g_strndup(nom.cible.data(), nom.cible.size()));
  g_hash_table_insert(table.get(), g_strdup("user"),
                      g_strndup(nom.utilisateur.data(), nom.utilisateur.size()));
  return table;
}

}  // namespace

Resultat<void> enregistrer_secret(const NomSecret& nom, std::string_view octets) {
  if (auto bus = bus_present(); !bus) return bus;
  std::unique_ptr<SecretValue, LibereValeur> valeur(
      secret_value_new(octets.data(), static_cast<gssize>(octets.size()), "text/plain"));
  const std::string etiquette(nom.cible);
  GError* erreur = nullptr;
  if (!secret_password_storev_binary_sync(schema(), attributs(nom).get(), SECRET_COLLECTION_DEFAULT,
                                          etiquette.c_str(), valeur.get(), nullptr, &erreur))
    return Echec("enregistrement du secret : " + texte(erreur));
  return {};
}

Resultat<std::optional<std::string>> lire_secret(const NomSecret& nom) {
  if (auto bus = bus_present(); !bus) return Echec(bus.error());
  GError* erreur = nullptr;
  std::unique_ptr<SecretValue, LibereValeur> valeur(
      secret_password_lookupv_binary_sync(schema(), attributs(nom).get(), nullptr, &erreur));
  if (erreur) return Echec("lecture du secret : " + texte(erreur));
  if (!valeur) return std::optional<std::string>();
  gsize taille = 0;
  const gchar* octets = secret_value_get(valeur.get(), &taille);
  return std::optional<std::string>(std::string(octets, taille));
}

Resultat<void> effacer_secret(const NomSecret& nom) {
  if (auto bus = bus_present(); !bus) return bus;
  GError* erreur = nullptr;
  secret_password_clearv_sync(schema(), attributs(nom).get(), nullptr, &erreur);
  if (erreur) return Echec("effacement du secret : " + texte(erreur));
  // A locked collection keeps its items and the clear still answers without
  // an error: only a search that sees locked items too (and unlocks nothing)
  // says whether the secret is gone. Searching by object paths builds no item
  // objects (those of locked items would leak inside libsecret).
  std::unique_ptr<SecretService, decltype(&g_object_unref)> service(
      secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &erreur), g_object_unref);
  if (!service) return Echec("effacement du secret : " + texte(erreur));
  gchar** deverrouilles = nullptr;
  gchar** verrouilles = nullptr;
  const bool cherche =
      secret_service_search_for_dbus_paths_sync(service.get(), schema(), attributs(nom).get(),
                                                nullptr, &deverrouilles, &verrouilles, &erreur);
  const bool garde = (deverrouilles && *deverrouilles) || (verrouilles && *verrouilles);
  g_strfreev(deverrouilles);
  g_strfreev(verrouilles);
  if (!cherche) return Echec("effacement du secret : " + texte(erreur));
  if (garde) return Echec("effacement du secret : le trousseau le garde (verrouille ?)");
  return {};
}

}  // namespace vornal::plateforme
