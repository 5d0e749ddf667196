#pragma once
// The application context: everything the shell is built from, fixed at
// build time (config/ and ui/), never changed at run time. No GTK here.

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultat.hpp"
#include "coquille/donnees_generees.hpp"
#include "coquille/fichiers_embarques.hpp"
#include "coquille/permissions.hpp"

namespace vornal::coquille {

// Where the page lives and where its calls go.
inline constexpr std::string_view schema_page = "coquille";
inline constexpr std::string_view origine_page = "coquille://localhost";
inline constexpr std::string_view schema_pont = "ipc";
inline constexpr std::string_view origine_pont = "ipc://localhost";

struct ContexteApplication {
  std::string nom, version, identifiant, description, paquet;
  ReglagesFenetre fenetre;
  std::vector<std::string> politique;  // directives, in order
  std::string empreinte_globale;       // added to script-src of every page
  std::map<std::string, std::vector<std::string>, std::less<>> empreintes_pages;
  std::vector<std::span<const unsigned char>> icones;  // PNG, smallest first
  Permissions permissions;
  std::string script_pont;  // injected before the page's own script
  FichiersEmbarques fichiers;

  // The policy served with this file: the directives in order, separated by
  // "; ", script-src followed by the global digest and the page's own.
  std::string politique_pour(std::string_view chemin) const;

  // The address of the window's page.
  std::string adresse_page() const;
};

Resultat<ContexteApplication> construire_contexte(FichiersEmbarques fichiers);

}  // namespace vornal::coquille
