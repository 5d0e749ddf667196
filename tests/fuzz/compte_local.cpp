// The cached account (compte.json) over any bytes; an account that reads is
// written in the file's layout and read again to the same record.

#include "compte/compte_local.hpp"

#include "faute.hpp"

using namespace vornal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  auto lu = json::lire_document<Compte>(fuzz::octets(donnees, taille));
  if (!lu) return 0;
  const std::string ecrit = texte_compte(*lu);
  auto relu = json::lire_document<Compte>(ecrit);
  if (!relu) fuzz::faute("le compte ecrit ne se relit pas", ecrit + "\n" + relu.error().texte);
  if (texte_compte(*relu) != ecrit) fuzz::faute("le compte relu n'est plus le meme", ecrit);
  return 0;
}
