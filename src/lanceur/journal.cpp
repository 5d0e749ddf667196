#include "lanceur/journal.hpp"

#include <chrono>
#include <mutex>
#include <string>

#include "lanceur/reglages.hpp"
#include "plateforme/fichiers.hpp"

namespace vornal {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t seuil_rotation = 2'000'000;

std::mutex& verrou_journal() {
  static std::mutex verrou;
  return verrou;
}

std::string horodatage() {
  const auto secondes =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return std::to_string(secondes < 0 ? 0 : secondes);
}

}  // namespace

fs::path chemin_journal() { return dossier_donnees() / "journal.txt"; }

void journaliser(std::string_view message) {
  const fs::path courant = chemin_journal();
  const fs::path dossier = courant.parent_path();
  std::error_code ignore;
  fs::create_directories(dossier, ignore);

  std::lock_guard verrou(verrou_journal());
  std::error_code erreur;
  const auto taille = fs::file_size(courant, erreur);
  if (!erreur && taille > seuil_rotation) fs::rename(courant, dossier / "journal_ancien.txt", ignore);

  std::string ligne = "[" + horodatage() + "] ";
  ligne.append(message);
  ligne.push_back('\n');
  (void)plateforme::ajouter_octets(courant, ligne);
}

}  // namespace vornal
