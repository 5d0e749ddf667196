/*
 * Appends escaped, length-bounded lines to journal.txt in the data folder. A single mutex orders
 * writers within the process, so lines never interleave. Once the file passes the threshold it is
 * renamed to journal_ancien.txt, and the next append starts a new file. The same escaping and
 * UTF-8 cut shape both whole messages and single values.
 */
#include "lanceur/journal.hpp"

#include <chrono>
#include <mutex>
#include <string>

#include "base/texte_utf8.hpp"
#include "lanceur/dossier_donnees.hpp"
#include "plateforme/fichiers.hpp"

namespace vornal {

namespace fs = std::filesystem;

namespace {

// The size is checked before each append, so the file can pass this by one line before it rotates.
constexpr std::uintmax_t seuil_rotation = 2'000'000;

std::mutex& verrou_journal() {
  static std::mutex verrou;
  return verrou;
}

// A message holds at most a few values of `taille_valeur_journal` each.
constexpr std::size_t taille_message_max = 4 * taille_valeur_journal;

std::string echapper(std::string_view texte) {
  static constexpr char hexa[] = "0123456789abcdef";
  std::string sortie;
  sortie.reserve(texte.size());
  for (const char c : texte) {
    const auto octet = static_cast<unsigned char>(c);
    if (octet >= 0x20 && octet != 0x7F) {
      sortie += c;
    } else if (c == '\n') {
      sortie += "\\n";
    } else if (c == '\r') {
      sortie += "\\r";
    } else if (c == '\t') {
      sortie += "\\t";
    } else {
      sortie += "\\u00";
      sortie += hexa[octet >> 4];
      sortie += hexa[octet & 0xF];
    }
  }
  return sortie;
}

std::string horodatage() {
  const auto secondes = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  // A clock set before the epoch writes 0 rather than a negative number.
  return std::to_string(secondes < 0 ? 0 : secondes);
}

}  // namespace

fs::path chemin_journal() {
  const fs::path dossier = dossier_donnees();
  return dossier.empty() ? fs::path() : dossier / "journal.txt";
}

// Input is trimmed to six times the limit first, since escaping turns a byte into at most six.
// This bounds the work on huge input while still leaving at least the limit after escaping.
std::string valeur_journal(std::string_view valeur) {
  // Escaped first: the bound is on what the file gets.
  return couper_utf8(echapper(valeur.substr(0, 6 * taille_valeur_journal)), taille_valeur_journal);
}

void journaliser(std::string_view message) {
  // Not in a folder another user could read or change.
  const auto dossier = preparer_dossier_donnees();
  // Without a usable data folder the event is dropped, so logging never fails.
  if (!dossier) return;
  const fs::path courant = *dossier / "journal.txt";
  std::error_code ignore;

  // Held across the size check, the rename and the append, so two threads cannot both rotate or
  // write into a file being renamed.
  std::lock_guard verrou(verrou_journal());
  std::error_code erreur;
  const auto taille = fs::file_size(courant, erreur);
  if (!erreur && taille > seuil_rotation)
    fs::rename(courant, *dossier / "journal_ancien.txt", ignore);

  std::string ligne = "[" + horodatage() + "] ";
  // Same bound as for values, with 4 × 1024 = 4096 bytes.
  ligne += couper_utf8(echapper(message.substr(0, 6 * taille_message_max)), taille_message_max);
  ligne.push_back('\n');
  (void)plateforme::ajouter_octets(courant, ligne, plateforme::Acces::prive);
}

}  // namespace vornal
