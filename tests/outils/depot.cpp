/*
 * Stores test objects in a depot folder under their SHA-256 hex digest, and makes reproducible
 * bytes from a seed.
 */
#include "outils/depot.hpp"

#include <random>

#include "maj/empreinte.hpp"
#include "outils/bac_a_sable.hpp"

namespace vornal::test {

Objet ajouter_objet(const std::filesystem::path& depot, std::string contenu) {
  // The digest and size are computed before `contenu` is moved, as braced initializers run left to
  // right.
  Objet objet{sha256_hex(contenu), contenu.size(), std::move(contenu)};
  ecrire_fichier(depot / "fichiers" / objet.sha256, objet.contenu);
  return objet;
}

std::string octets_aleatoires(std::size_t taille, unsigned graine) {
  std::mt19937 generateur(graine);
  std::string octets(taille, '\0');
  // Keeps the low byte of each draw, so the same seed always yields the same bytes.
  for (char& c : octets) c = static_cast<char>(generateur() & 0xFF);
  return octets;
}

}  // namespace vornal::test
