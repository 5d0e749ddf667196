/*
 * Reads outside JSON with a bound on its nesting, and writes the start of a tree's compact text
 * from its own stack of frames, stopping once enough bytes are written, so a deep or huge tree
 * costs only its first bytes.
 */
#include "json/valeur_bornee.hpp"

#include <vector>

namespace vornal::json {

namespace {

// A long string is cut to `taille` bytes before dumping, so no escaping is spent past what can
// show; a cut through a multi-byte character is replaced, not refused.
std::string texte_scalaire(const nlohmann::json& valeur, std::size_t taille) {
  if (valeur.is_string()) {
    // Only the start can show: the rest is not escaped for nothing.
    const auto& texte = valeur.get_ref<const std::string&>();
    if (texte.size() > taille)
      return nlohmann::json(texte.substr(0, taille))
          .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  return valeur.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::expected<nlohmann::json, FauteValeur> lire_valeur_bornee(std::string_view texte) {
  FauteValeur faute;
  std::string cle;
  const nlohmann::json::parser_callback_t surveiller =
      [&](int profondeur, nlohmann::json::parse_event_t evenement, nlohmann::json& lu) {
        // Only root-level keys are kept, so `faute.cle` names the branch under the root that went
        // too deep.
        if (evenement == nlohmann::json::parse_event_t::key && profondeur == 1 && lu.is_string())
          cle = lu.get<std::string>();
        if ((evenement == nlohmann::json::parse_event_t::object_start ||
             evenement == nlohmann::json::parse_event_t::array_start) &&
            profondeur + 1 >= profondeur_valeur_max && !faute.trop_profonde) {
          faute.trop_profonde = true;
          faute.cle = cle;
        }
        // After the first fault every event returns false: nothing more is kept and the result is
        // refused.
        return !faute.trop_profonde;
      };
  nlohmann::json valeur = nlohmann::json::parse(texte, surveiller, false);
  if (faute.trop_profonde || valeur.is_discarded()) return std::unexpected(std::move(faute));
  return valeur;
}

std::string debut_texte_compact(const nlohmann::json& valeur, std::size_t taille) {
  struct Cadre {
    const nlohmann::json* conteneur;
    nlohmann::json::const_iterator suivant;
  };
  std::vector<Cadre> pile;
  std::string texte;
  const auto ecrire = [&](const nlohmann::json& v) {
    if (v.is_structured()) {
      texte += v.is_object() ? '{' : '[';
      pile.push_back({&v, v.cbegin()});
    } else {
      texte += texte_scalaire(v, taille);
    }
  };
  ecrire(valeur);
  // With taille 5 and {"ab":[1,2]}: `{`, then `"ab":` makes 6 bytes, `[` makes 7, the loop stops
  // and the text is cut to `{"ab"`.
  while (!pile.empty() && texte.size() < taille) {
    Cadre& cadre = pile.back();
    const nlohmann::json& conteneur = *cadre.conteneur;
    if (cadre.suivant == conteneur.cend()) {
      texte += conteneur.is_object() ? '}' : ']';
      pile.pop_back();
      continue;
    }
    if (cadre.suivant != conteneur.cbegin()) texte += ',';
    if (conteneur.is_object())
      texte += texte_scalaire(nlohmann::json(cadre.suivant.key()), taille) + ':';
    const nlohmann::json& enfant = *cadre.suivant;
    ++cadre.suivant;  // before `ecrire` may grow the stack under `cadre`
    ecrire(enfant);
  }
  if (texte.size() > taille) texte.resize(taille);
  return texte;
}

}  // namespace vornal::json
