#include "compte/jeton.hpp"

#include <filesystem>
#include <functional>

#include "base/texte_utf8.hpp"
#include "compte/appel_borne.hpp"
#include "lanceur/dossier_donnees.hpp"
#include "plateforme/fichiers.hpp"
#include "plateforme/secrets.hpp"

namespace vornal {

namespace fs = std::filesystem;

namespace {

constexpr plateforme::NomSecret nom_jeton{"Vornal/session", "Vornal"};

// Says only that the stored session was given up: no token, no account.
constexpr const char* nom_marque = "session_abandonnee";

void lever_marque() {
  std::error_code ignore;
  if (const auto dossier = dossier_donnees_fiable()) fs::remove(*dossier / nom_marque, ignore);
}

// True when the store answered success within the bound.
bool reussi(const std::function<Resultat<void>()>& appel, std::chrono::milliseconds limite) {
  auto fait = executer_borne<bool>([appel] { return appel().has_value(); }, limite);
  return fait && *fait;
}

}  // namespace

bool enregistrer_jeton(std::string_view jeton, std::chrono::milliseconds limite) {
  const bool fait = reussi(
      [octets = std::string(jeton)] { return plateforme::enregistrer_secret(nom_jeton, octets); },
      limite);
  // The fresh token has replaced the abandoned one.
  if (fait) lever_marque();
  return fait;
}

std::optional<std::string> lire_jeton(std::chrono::milliseconds limite) {
  auto lu = executer_borne<Resultat<std::optional<std::string>>>(
      [] { return plateforme::lire_secret(nom_jeton); }, limite);
  if (!lu || !*lu || !**lu) return std::nullopt;
  std::string jeton = std::move(***lu);
  if (jeton.empty() || !utf8_valide(jeton)) return std::nullopt;
  return jeton;
}

bool effacer_jeton(std::chrono::milliseconds limite) {
  const bool fait = reussi([] { return plateforme::effacer_secret(nom_jeton); }, limite);
  if (fait) lever_marque();
  return fait;
}

bool abandonner_jeton(std::chrono::milliseconds limite) {
  // Marked first: should the store keep the token, or the launcher stop
  // while it waits, the next start still finds the session given up.
  if (const auto dossier = preparer_dossier_donnees())
    (void)plateforme::ecrire_par_renommage(*dossier / nom_marque, "session abandonnee\n",
                                           plateforme::Acces::prive);
  return effacer_jeton(limite);
}

bool jeton_abandonne() {
  // Read wherever it lies: the mark can only ever sign the player out.
  std::error_code ignore;
  const fs::path dossier = dossier_donnees();
  return !dossier.empty() && fs::exists(dossier / nom_marque, ignore);
}

}  // namespace vornal
