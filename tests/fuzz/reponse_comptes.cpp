// An accounts reply: the first byte picks the HTTP status, the rest is the
// body. A 2xx reply that reads must be one JSON value and nothing else: the
// same value a plain parse of all its bytes gives. Any other status fails.

#include <array>

#include "compte/client_comptes.hpp"
#include "faute.hpp"

using namespace vornal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  if (taille == 0) return 0;
  constexpr std::array<long, 12> statuts = {200, 201, 204, 299, 302, 400,
                                            401, 403, 404, 409, 429, 500};
  const long statut = statuts[donnees[0] % statuts.size()];
  const std::string corps(fuzz::octets(donnees + 1, taille - 1));
  const auto lu = lire_reponse_comptes(statut, corps);
  if (statut < 200 || statut > 299) {
    if (lu) fuzz::faute("une reponse hors 2xx lue comme un succes", corps);
    // The service's own code and message pass through as it wrote them,
    // empty ones too; what the launcher says itself is never empty.
    if (lu.error().code == "serveur" && lu.error().message.empty() &&
        !corps.contains("\"message\""))
      fuzz::faute("une erreur locale sans message", corps);
    return 0;
  }
  if (!lu) return 0;
  if (corps.empty()) {
    if (!lu->is_null()) fuzz::faute("un corps vide lu autrement que null");
    return 0;
  }
  // JSON text never holds a raw NUL, and nlohmann's parser takes one for the
  // end of its input: that check cannot be left to it.
  if (corps.find('\0') != std::string::npos)
    fuzz::faute("une reponse avec un octet NUL lue comme un succes", corps);
  const auto attendu = nlohmann::json::parse(corps.begin(), corps.end(), nullptr, false);
  if (attendu.is_discarded())
    fuzz::faute("une reponse qui n'est pas un JSON lue comme un succes", corps);
  if (attendu != *lu) fuzz::faute("une reponse lue autrement que ses octets", corps);
  return 0;
}
