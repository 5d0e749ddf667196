/*
 * Reads named arguments from a call's JSON object and turns each absent or ill-typed value into a
 * French error text naming the command and the key. Each reader looks the key up with trouver,
 * then checks the JSON type itself. An invalid value is quoted in the message only by its start,
 * at most 60 bytes.
 */
#include "commandes/arguments.hpp"

#include <limits>

#include "json/valeur_bornee.hpp"

namespace vornal {

namespace {

// The value under the key, or the missing-key text.
Resultat<const nlohmann::json*> trouver(const Appel& appel, std::string_view cle) {
  // Arguments that are not a JSON object are treated exactly like a missing key.
  if (appel.arguments.is_object()) {
    if (auto it = appel.arguments.find(cle); it != appel.arguments.end()) return &*it;
  }
  return Echec("commande " + appel.nom + " : argument " + std::string(cle) + " manquant");
}

std::string invalide(const Appel& appel, std::string_view cle, std::string_view attendu,
                     const nlohmann::json& recu) {
  // Only the start is written: the value may be huge or deeply nested.
  std::string texte = json::debut_texte_compact(recu, 61);
  // Anything longer than 60 bytes is cut to 57 bytes plus "...", which keeps the quote at 60
  // bytes.
  if (texte.size() > 60) texte = texte.substr(0, 57) + "...";
  return texte_argument_invalide(appel.nom, cle, std::string(attendu) + " attendu, reçu " + texte);
}

}  // namespace

std::string texte_argument_invalide(std::string_view commande, std::string_view cle,
                                    std::string_view description) {
  return "commande " + std::string(commande) + " : argument " + std::string(cle) +
         " invalide : " + std::string(description);
}

Resultat<std::string> argument_texte(const Appel& appel, std::string_view cle) {
  auto valeur = trouver(appel, cle);
  if (!valeur) return Echec(valeur.error());
  // Only a JSON string passes; a number or boolean is refused rather than converted.
  if (!(*valeur)->is_string()) return Echec(invalide(appel, cle, "texte", **valeur));
  return (*valeur)->get<std::string>();
}

Resultat<bool> argument_booleen(const Appel& appel, std::string_view cle) {
  auto valeur = trouver(appel, cle);
  if (!valeur) return Echec(valeur.error());
  if (!(*valeur)->is_boolean()) return Echec(invalide(appel, cle, "booléen", **valeur));
  return (*valeur)->get<bool>();
}

Resultat<std::uint32_t> argument_u32(const Appel& appel, std::string_view cle) {
  auto valeur = trouver(appel, cle);
  if (!valeur) return Echec(valeur.error());
  const nlohmann::json& v = **valeur;
  // Integers only: a fraction or an exponent makes the number a float.
  const bool entier =
      v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
  // Negative signed integers are refused before the 64-bit read, and the || keeps a non-integer
  // from ever being read as uint64. Examples: 7 passes; -1, 3.0 and 4294967296 all fail with the
  // same text.
  if (!entier || v.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
    return Echec(invalide(appel, cle, "entier de 0 à 4294967295", v));
  return static_cast<std::uint32_t>(v.get<std::uint64_t>());
}

}  // namespace vornal
