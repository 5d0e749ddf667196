#include "commandes/choisir_dossier.hpp"

#include <glib.h>

#include <filesystem>
#include <memory>

#include "json/ecriture.hpp"
#include "plateforme/chemins.hpp"

namespace vornal {

namespace {

// Only A–Z are folded, so letters outside ASCII must match exactly.
bool egal_sans_casse_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto minuscule = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (minuscule(a[i]) != minuscule(b[i])) return false;
  }
  return true;
}

std::optional<std::filesystem::path> chemin_de(std::string_view emplacement) {
  if (emplacement.starts_with("file:")) {
    const std::string adresse(emplacement);
    gchar* hote = nullptr;
    std::unique_ptr<gchar, decltype(&g_free)> chemin(
        g_filename_from_uri(adresse.c_str(), &hote, nullptr), g_free);
    // A file on another machine is no local folder.
    const bool distant = hote && std::string_view(hote) != "localhost";
    g_free(hote);
    // g_filename_from_uri hands back the address's host separately; any host but localhost is
    // refused, and the host string is freed before either return.
    if (!chemin || distant) return std::nullopt;
    return std::filesystem::path(chemin.get());
  }
  if (!plateforme::chemin_absolu(emplacement)) return std::nullopt;
  return std::filesystem::path(emplacement);
}

}  // namespace

std::optional<std::string> dossier_propose(std::string_view emplacement) {
  auto chemin = chemin_de(emplacement);
  if (!chemin) return std::nullopt;
  // "/a/b/" has an empty file name but names b; the root has none at all.
  auto dernier = chemin->has_filename() ? chemin->filename() : chemin->parent_path().filename();
  // Examples: /home/x/Jeux becomes /home/x/Jeux/Vornal; /home/x/vornal/ is kept as is because its
  // parent_path names vornal; the root / has no relative part and becomes /Vornal.
  if (chemin->relative_path().empty() ||
      !egal_sans_casse_ascii(plateforme::texte_chemin(dernier), "Vornal")) {
    *chemin /= "Vornal";
  }
  return plateforme::texte_chemin(*chemin);
}

ReponsePage commande_choisir_dossier(Appel& appel) {
  const auto choix = appel.application.demander_dossier(titre_choix_dossier);
  const auto dossier = choix ? dossier_propose(*choix) : std::nullopt;
  // A cancelled picker and a non-local address both answer null.
  if (!dossier) return rien_json;
  return json::chaine_json(*dossier);
}

}  // namespace vornal
