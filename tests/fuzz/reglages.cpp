// The settings reader over any bytes; settings that read are saved in the
// file's layout and read again to the same record.

#include "lanceur/reglages.hpp"

#include "faute.hpp"

using namespace vornal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  auto lu = json::lire_document<Reglages>(fuzz::octets(donnees, taille));
  if (!lu) return 0;
  const std::string ecrit = texte_reglages(*lu);
  auto relu = json::lire_document<Reglages>(ecrit);
  if (!relu)
    fuzz::faute("les reglages ecrits ne se relisent pas", ecrit + "\n" + relu.error().texte);
  if (texte_reglages(*relu) != ecrit)
    fuzz::faute("les reglages relus ne sont plus les memes", ecrit);
  return 0;
}
