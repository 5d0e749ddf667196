#include <gio/gio.h>

#include <memory>
#include <string>
#include <system_error>

#include "plateforme/ouverture.hpp"

namespace vornal::plateforme {

namespace {

struct LibereErreur {
  void operator()(GError* e) const { g_error_free(e); }
};
using Erreur = std::unique_ptr<GError, LibereErreur>;

struct LibereTexte {
  void operator()(gchar* t) const { g_free(t); }
};
using TexteGlib = std::unique_ptr<gchar, LibereTexte>;

// The C interfaces stop at the first NUL: refuse rather than hand over less
// than we were given.
Resultat<void> sans_nul(std::string_view texte) {
  if (texte.find('\0') != std::string_view::npos)
    return Echec(texte_erreur_systeme(std::make_error_code(std::errc::invalid_argument)));
  return {};
}

// GIO picks the default handler and spawns it (through its small launch
// helper) with a double fork, so no child is left for us to reap. No shell is
// involved: the text reaches the handler as one argument. It fails at once
// when no handler is known; a handler whose own program then fails to start
// is not reported, as we never wait for it.
Resultat<void> lancer(const char* uri) {
  GError* brute = nullptr;
  if (g_app_info_launch_default_for_uri(uri, nullptr, &brute)) return {};
  Erreur erreur(brute);
  return Echec(erreur ? std::string(erreur->message) : std::string("échec du lancement"));
}

}  // namespace

Resultat<void> ouvrir_dossier_systeme(const std::filesystem::path& dossier) {
  if (auto ok = sans_nul(dossier.native()); !ok) return ok;
  std::error_code code;
  const auto absolu = std::filesystem::absolute(dossier, code);
  if (code) return Echec(texte_erreur_systeme(code));
  GError* brute = nullptr;
  TexteGlib uri(g_filename_to_uri(absolu.c_str(), nullptr, &brute));
  Erreur erreur(brute);
  if (!uri) return Echec(erreur ? std::string(erreur->message) : std::string("chemin invalide"));
  return lancer(uri.get());
}

Resultat<void> ouvrir_adresse_systeme(std::string_view adresse) {
  if (auto ok = sans_nul(adresse); !ok) return ok;
  return lancer(std::string(adresse).c_str());
}

}  // namespace vornal::plateforme
