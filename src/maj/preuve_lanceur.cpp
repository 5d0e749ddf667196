/*
 * Runs a downloaded launcher with --version under a time limit and turns each way it can fail into
 * a French message: it cannot start, it times out (kind delai), it is stopped by a signal, it
 * exits nonzero, or it prints a version other than the announced one. Surrounding blanks are
 * trimmed before the two versions are compared.
 */
#include "maj/preuve_lanceur.hpp"

#include <string>

#include "base/texte_utf8.hpp"
#include "plateforme/sortie_programme.hpp"

namespace vornal {

namespace {

// What a foreign file printed, fit for one line of a message.
std::string citer(std::string_view sortie) {
  std::string texte = remplacer_utf8_invalide(sans_blancs(sortie));
  // Control characters and DEL become spaces so the quoted text stays on one line, and couper_utf8
  // then bounds it at 40.
  for (char& c : texte)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return couper_utf8(texte, 40);
}

}  // namespace

Resultat<void> prouver_lanceur(const std::filesystem::path& programme, std::string_view version,
                               std::chrono::milliseconds delai) {
  auto fin = plateforme::executer_brievement(programme, {"--version"}, delai);
  if (!fin) return Echec("le fichier reçu ne démarre pas (" + fin.error().texte + ")");
  if (fin->hors_delai) {
    // Rounded up to whole seconds: 10000 ms gives 10 and 2500 ms gives 3.
    const auto secondes = (delai.count() + 999) / 1000;
    return Echec(Erreur::Genre::delai,
                 "le fichier reçu ne répond pas à --version en " + std::to_string(secondes) + " s");
  }
  if (fin->signal)
    return Echec("le fichier reçu s'arrête sur le signal " + std::to_string(*fin->signal));
  if (fin->code != 0)
    return Echec("le fichier reçu s'arrête en erreur (code " +
                 std::to_string(fin->code.value_or(-1)) + ")");
  const std::string_view annoncee = sans_blancs(version);
  if (sans_blancs(fin->sortie) == annoncee) return {};
  if (sans_blancs(fin->sortie).empty())
    return Echec("le fichier reçu n'indique pas sa version (" + citer(annoncee) + " annoncée)");
  return Echec("le fichier reçu est la version « " + citer(fin->sortie) + " », pas la " +
               citer(annoncee) + " annoncée");
}

}  // namespace vornal
