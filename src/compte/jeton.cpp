#include "compte/jeton.hpp"

#include "compte/appel_borne.hpp"
#include "base/texte_utf8.hpp"
#include "plateforme/secrets.hpp"

namespace vornal {

namespace {

constexpr plateforme::NomSecret nom_jeton{"Vornal/session", "Vornal"};

}  // namespace

void enregistrer_jeton(std::string_view jeton, std::chrono::milliseconds limite) {
  executer_borne(
      [octets = std::string(jeton)] { (void)plateforme::enregistrer_secret(nom_jeton, octets); },
      limite);
}

std::optional<std::string> lire_jeton(std::chrono::milliseconds limite) {
  auto lu = executer_borne<Resultat<std::optional<std::string>>>(
      [] { return plateforme::lire_secret(nom_jeton); }, limite);
  if (!lu || !*lu || !**lu) return std::nullopt;
  std::string jeton = std::move(***lu);
  if (jeton.empty() || !utf8_valide(jeton)) return std::nullopt;
  return jeton;
}

void effacer_jeton(std::chrono::milliseconds limite) {
  executer_borne([] { (void)plateforme::effacer_secret(nom_jeton); }, limite);
}

}  // namespace vornal
