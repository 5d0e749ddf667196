/*
 * Builds the fixed application context from the generated build data and checks that the window's
 * page is among the embedded files. It also derives, from that context, the content-security
 * policy for each served file and the address the view loads.
 */
#include "coquille/contexte.hpp"

namespace vornal::coquille {

// With directives {"default-src 'self'", "script-src 'self'"}, a global digest G and digests {A}
// for the path, the result is "default-src 'self'; script-src 'self' G A". The test matches
// "script-src" exactly or followed by a space, so "script-src-elem" gets no digests. A path with
// no entry gets only the global digest.
std::string ContexteApplication::politique_pour(std::string_view chemin) const {
  std::string texte;
  for (const auto& directive : politique) {
    if (!texte.empty()) texte += "; ";
    texte += directive;
    if (directive == "script-src" || directive.starts_with("script-src ")) {
      if (!empreinte_globale.empty()) texte += " " + empreinte_globale;
      if (auto page = empreintes_pages.find(chemin); page != empreintes_pages.end()) {
        for (const auto& e : page->second) texte += " " + e;
      }
    }
  }
  return texte;
}

std::string ContexteApplication::adresse_page() const {
  return std::string(origine_page) + "/" + std::string(fenetre.page);
}

Resultat<ContexteApplication> construire_contexte(FichiersEmbarques fichiers) {
  const auto& d = donnees_generees();
  ContexteApplication c{
      .nom = std::string(d.nom),
      .version = std::string(d.version),
      .identifiant = std::string(d.identifiant),
      .description = std::string(d.description),
      .paquet = std::string(d.paquet),
      .fenetre = d.fenetre,
      .politique = {d.politique.begin(), d.politique.end()},
      .empreinte_globale = std::string(d.empreinte_globale),
      .empreintes_pages = {},
      .icones = {d.icones.begin(), d.icones.end()},
      .permissions = Permissions(d.fenetres_permises, d.operations),
      .script_pont = std::string(d.script_pont),
      .fichiers = fichiers,
  };
  // The per-page digests are copied into owned strings, keyed by page name.
  for (const auto& page : d.empreintes_pages) {
    c.empreintes_pages.emplace(
        std::string(page.page),
        std::vector<std::string>(page.empreintes.begin(), page.empreintes.end()));
  }
  // Files are looked up with a leading slash; a missing page makes construction fail, so no window
  // opens on an absent page.
  if (!c.fichiers.trouver("/" + std::string(c.fenetre.page))) {
    return Echec("la page " + std::string(c.fenetre.page) + " manque aux fichiers embarqués");
  }
  return c;
}

}  // namespace vornal::coquille
