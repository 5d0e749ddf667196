/*
 * Answers the page's check for updates: fetches the signed manifest, works out from the local
 * files what an update would download, and returns a compact JSON ResultatVerification. When the
 * fetch succeeds, the manifest is also stored in the call's shared state. When it fails, only the
 * error and whether an accounts address is known are filled in. numeros_version turns version
 * strings into number lists for the launcher comparison.
 */
#include "commandes/verifier.hpp"

#include <charconv>

#include "base/texte_utf8.hpp"
#include "base/version.hpp"
#include "compte/adresse_comptes.hpp"
#include "json/ecriture.hpp"
#include "lanceur/journal.hpp"
#include "lanceur/reglages.hpp"
#include "maj/classement.hpp"
#include "maj/etat_local.hpp"
#include "maj/manifeste_signe.hpp"

namespace vornal {

namespace {

// Everything the page is told. erreur is set only when the fetch failed, and then every other
// field keeps its default except comptes.
struct ResultatVerification {
  bool en_ligne = false;  // the manifest was fetched
  std::optional<std::string> erreur;
  std::uint32_t build_distant = 0;
  std::string publie;
  std::vector<Note> notes;
  // Bytes of the files to download or re-verify. taille_totale counts every file of the manifest.
  std::uint64_t a_telecharger = 0;
  std::uint32_t fichiers_a_telecharger = 0;
  std::uint64_t taille_totale = 0;
  // Set only when the manifest offers a strictly newer launcher version.
  std::optional<std::string> maj_lanceur;
  bool comptes = false;
};

}  // namespace
}  // namespace vornal

namespace vornal::json {

template <>
struct Description<ResultatVerification> {
  using R = ResultatVerification;
  static constexpr std::string_view nom = "ResultatVerification";
  static constexpr auto champs =
      std::tuple{requis("en_ligne", &R::en_ligne),
                 requis("erreur", &R::erreur),
                 requis("build_distant", &R::build_distant),
                 requis("publie", &R::publie),
                 requis("notes", &R::notes),
                 requis("a_telecharger", &R::a_telecharger),
                 requis("fichiers_a_telecharger", &R::fichiers_a_telecharger),
                 requis("taille_totale", &R::taille_totale),
                 requis("maj_lanceur", &R::maj_lanceur),
                 requis("comptes", &R::comptes)};
};

}  // namespace vornal::json

namespace vornal {

// Example: "1.10.+3" gives {1, 10, 3}, "2.x" gives {2, 0}, and a piece too large for 32 bits also
// gives 0. The vectors compare lexicographically, so {1, 2, 0} > {1, 2}.
std::vector<std::uint32_t> numeros_version(std::string_view version) {
  std::vector<std::uint32_t> numeros;
  std::size_t debut = 0;
  while (true) {
    const std::size_t point = version.find('.', debut);
    std::string_view morceau =
        sans_blancs(version.substr(debut, point == std::string_view::npos ? point : point - debut));
    if (morceau.starts_with('+')) morceau.remove_prefix(1);
    std::uint32_t n = 0;
    const bool chiffres =
        !morceau.empty() && morceau.find_first_not_of("0123456789") == std::string_view::npos;
    if (!chiffres ||
        std::from_chars(morceau.data(), morceau.data() + morceau.size(), n).ec != std::errc{})
      n = 0;
    numeros.push_back(n);
    if (point == std::string_view::npos) break;
    debut = point + 1;
  }
  return numeros;
}

ReponsePage verifier(Appel& appel, const ParametresMaj& parametres) {
  ResultatVerification resultat;
  auto manifeste = obtenir_manifeste(client_maj(), parametres.pause_signature);
  if (!manifeste) {
    journaliser("verification : " + valeur_journal(manifeste.error().texte));
    resultat.erreur = manifeste.error().texte;
    resultat.comptes = resoudre_api_comptes(std::nullopt).has_value();
    return json::texte_compact(json::vers_json(resultat));
  }

  // m refers into manifeste, which is moved out only at the end, after every read of it.
  const Manifeste& m = *manifeste;
  resultat.en_ligne = true;
  const Reglages reglages = lire_reglages();
  if (reglages.dossier) {
    EtatLocal local;
    const Classement classement = lire_et_classer(*reglages.dossier, m.fichiers, false, local);
    // Files to re-verify are counted as if they had to be fetched, both in bytes and in number.
    for (const auto* liste : {&classement.a_telecharger, &classement.a_verifier}) {
      for (const Fichier* f : *liste) resultat.a_telecharger += f->taille;
      resultat.fichiers_a_telecharger += static_cast<std::uint32_t>(liste->size());
    }
  } else {
    // With no game folder set, every file of the manifest would be downloaded.
    for (const Fichier& f : m.fichiers) resultat.a_telecharger += f.taille;
    resultat.fichiers_a_telecharger = static_cast<std::uint32_t>(m.fichiers.size());
  }
  for (const Fichier& f : m.fichiers) resultat.taille_totale += f.taille;
  resultat.build_distant = m.build;
  resultat.publie = m.publie;
  resultat.notes = m.notes;
  if (m.lanceur && numeros_version(m.lanceur->version) > numeros_version(version_lanceur))
    resultat.maj_lanceur = m.lanceur->version;
  // The manifest's proposal, if any, may be remembered in the settings by this call.
  resultat.comptes =
      resoudre_api_comptes(m.comptes ? std::optional<std::string>(m.comptes->api) : std::nullopt)
          .has_value();

  *appel.partage.manifeste.verrouiller() = std::make_shared<const Manifeste>(std::move(*manifeste));
  return json::texte_compact(json::vers_json(resultat));
}

ReponsePage commande_verifier(Appel& appel) { return verifier(appel, {}); }

}  // namespace vornal
