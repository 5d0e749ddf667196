#pragma once
// The page's command calls and their dispatcher.

#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "base/resultat.hpp"
#include "commandes/application.hpp"
#include "commandes/partage.hpp"
#include "compte/erreur_commande.hpp"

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

// The one error a command hands to the page: a French text, sent as a JSON
// string, or an account error, sent as its object (the page reads both).
class ErreurPage {
 public:
  ErreurPage(Erreur erreur) : erreur_(std::move(erreur.texte)) {}
  ErreurPage(ErreurCommande erreur) : erreur_(std::move(erreur)) {}

  std::string vers_json() const;

 private:
  std::variant<std::string, ErreurCommande> erreur_;
};

// A command's answer: its result as JSON text, or its error.
using ReponsePage = std::expected<std::string, ErreurPage>;

inline constexpr const char* rien_json = "null";

// Hands the answer to the page; a command's body never answers itself.
void repondre(Repondeur& repondeur, const ReponsePage& reponse);

// True when the name is a command (the call is then answered, now or by its
// task); false otherwise, and the shell answers with `texte_commande_inconnue`.
bool traiter_commande(Appel appel);

std::string texte_commande_inconnue(std::string_view nom);

}  // namespace vornal
