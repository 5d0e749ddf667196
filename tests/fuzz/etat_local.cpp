// The record of installed files read two ways: whole, as lire_document reads
// a text, and from a file in 64 KiB pieces, as the launcher reads etat.json.
// Both must give the same record or the same error. The bytes are read as
// they are, then once more behind padding that puts the first piece's end at
// a place the first byte chooses, so that every token meets a piece boundary.

#include "maj/etat_local.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "base/fichiers_texte.hpp"
#include "faute.hpp"

using namespace vornal;

namespace {

// One file in memory for the whole run, reached by a path.
class FichierMemoire {
 public:
  FichierMemoire() : fd_(memfd_create("etat.json", 0)) {
    if (fd_ < 0) fuzz::faute("memfd_create");
    chemin_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~FichierMemoire() { close(fd_); }
  const std::string& ecrire(std::string_view octets) {
    if (ftruncate(fd_, 0) != 0 ||
        pwrite(fd_, octets.data(), octets.size(), 0) != static_cast<ssize_t>(octets.size()))
      fuzz::faute("ecriture du fichier en memoire");
    return chemin_;
  }

 private:
  int fd_;
  std::string chemin_;
};

void comparer(FichierMemoire& fichier, std::string_view octets) {
  const auto entier = json::lire_document<EtatLocal>(octets);
  const auto morceaux = json::lire_fichier<EtatLocal>(fichier.ecrire(octets));
  if (entier.has_value() != morceaux.has_value())
    fuzz::faute("lu entier et par morceaux : l'un reussit, l'autre non",
                entier ? morceaux.error().texte : entier.error().texte);
  if (entier && *entier != *morceaux) fuzz::faute("lu entier et par morceaux : records differents");
  if (!entier && entier.error().texte != morceaux.error().texte)
    fuzz::faute("lu entier et par morceaux : erreurs differentes",
                entier.error().texte + "\n--\n" + morceaux.error().texte);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  static FichierMemoire fichier;
  const std::string_view octets = fuzz::octets(donnees, taille);
  comparer(fichier, octets);
  if (taille == 0) return 0;
  // An object takes the padding as a first key of its own, blanks anything
  // else; either way the first piece ends `coupure` bytes into the input.
  const std::size_t coupure = donnees[0] % taille;
  const std::size_t marge = LectureParMorceaux::taille_tampon - coupure;
  std::string decale;
  if (octets.front() == '{') {
    decale = R"({"~":")" + std::string(marge - 7, 'x') + "\",";
    decale.append(octets.substr(1));
  } else {
    decale.assign(marge, ' ');
    decale.append(octets);
  }
  comparer(fichier, decale);
  return 0;
}
