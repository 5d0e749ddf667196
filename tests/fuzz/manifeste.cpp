// The manifest reader over any bytes, then the checks the update applies to
// what it read (paths and digests). A manifest that reads is written back and
// read again: the reader and the writer agree.

#include "faute.hpp"
#include "json/ecriture.hpp"
#include "maj/chemins_installes.hpp"
#include "maj/manifeste_signe.hpp"

using namespace vornal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  auto lu = lire_manifeste_json(fuzz::octets(donnees, taille));
  if (!lu) {
    if (lu.error().texte.empty()) fuzz::faute("manifeste refuse sans texte d'erreur");
    return 0;
  }
  for (const Fichier& fichier : lu->fichiers) {
    (void)chemin_installe("/jeux/Vornal", fichier.chemin);
    (void)verifier_empreinte(fichier.sha256.texte());
  }
  const std::string ecrit = json::texte_compact(json::vers_json(*lu));
  auto relu = lire_manifeste_json(ecrit);
  if (!relu) fuzz::faute("le manifeste ecrit ne se relit pas", ecrit + "\n" + relu.error().texte);
  if (json::texte_compact(json::vers_json(*relu)) != ecrit)
    fuzz::faute("le manifeste relu n'est plus le meme", ecrit);
  return 0;
}
