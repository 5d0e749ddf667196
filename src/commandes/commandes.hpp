#pragma once
// The page's command calls and their dispatcher.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "commandes/application.hpp"
#include "commandes/partage.hpp"

namespace vornal {

// Answers one call exactly once, from any thread, with JSON text as the
// backend wrote it (so records keep their key order byte for byte).
class Repondeur {
 public:
  virtual ~Repondeur() = default;
  virtual void reussir(std::string resultat_json) = 0;
  // A JSON string holding a French text, or an object for account errors.
  virtual void echouer(std::string erreur_json) = 0;
};

// One call as the shell hands it over. `partage` and `application` outlive
// every call.
struct Appel {
  std::string nom;
  nlohmann::json arguments;
  std::shared_ptr<Repondeur> repondeur;
  Partage& partage;
  Application& application;
};

// True when the name is a command (the call is then answered, now or by its
// task); false otherwise, and the shell answers with `texte_commande_inconnue`.
bool traiter_commande(Appel appel);

std::string texte_commande_inconnue(std::string_view nom);

}  // namespace vornal
