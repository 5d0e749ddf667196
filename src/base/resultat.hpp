#pragma once
// Errors travel as values: a French text meant for the player, and beside it
// the kind the code decides on. Rewording a text never changes behaviour.

#include <cstdint>
#include <expected>
#include <string>
#include <system_error>
#include <utility>

namespace vornal {

struct Erreur {
  // Only the kinds some code reads; every other failure is `autre`.
  enum class Genre : std::uint8_t {
    autre,
    annule,     // the player stopped the work: no further attempt, no file named
    signature,  // the manifest's signature failed: it is read once more
    disque,     // a received body could not be written: the download tries again
    corrompu,   // a body past its signed size: the partial file goes
    delai,      // a program did not answer in time: not held against it
  };
  Genre genre = Genre::autre;
  std::string texte;
};

template <class T>
using Resultat = std::expected<T, Erreur>;

// `Echec("texte")` fails with a kind nobody decides on,
// `Echec(Erreur::Genre::annule, "annule")` with one, `Echec(r.error())`
// passes an error on, kind and all.
class Echec : public std::unexpected<Erreur> {
 public:
  explicit Echec(std::string texte) : Echec(Erreur::Genre::autre, std::move(texte)) {}
  Echec(Erreur::Genre genre, std::string texte)
      : std::unexpected<Erreur>(Erreur{genre, std::move(texte)}) {}
  explicit Echec(Erreur erreur) : std::unexpected<Erreur>(std::move(erreur)) {}
};

// The system's own message for an error code, then " (os error N)".
inline std::string texte_erreur_systeme(const std::error_code& code) {
  return code.message() + " (os error " + std::to_string(code.value()) + ")";
}

}  // namespace vornal
