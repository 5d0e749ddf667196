#include "plateforme/fichiers.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "outils/bac_a_sable.hpp"
#include "plateforme/processus.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;

class EcrireFichier : public test::BacASable {};

TEST_F(EcrireFichier, remplace_ou_complete_et_donne_l_heure_du_fichier) {
  const fs::path chemin = racine / "objet";
  const struct {
    const char* nom;
    const char* avant;  // nullptr: no file yet
    bool ajout;
    const char* apres;
  } cas[] = {
      {"cree", nullptr, false, "abc"},
      {"remplace", "ancien contenu", false, "abc"},
      {"complete", "debut-", true, "debut-abc"},
      {"cree_en_ajout", nullptr, true, "abc"},
  };
  for (const auto& [nom, avant, ajout, apres] : cas) {
    SCOPED_TRACE(nom);
    fs::remove(chemin);
    if (avant) test::ecrire_fichier(chemin, avant);
    const auto modif = plateforme::ecrire_fichier(chemin, "abc", ajout);
    ASSERT_TRUE(modif.has_value()) << modif.error().texte;
    EXPECT_EQ(test::lire_fichier(chemin), apres);
    EXPECT_EQ(*modif, plateforme::modif_fichier(chemin));
  }
}

TEST_F(EcrireFichier, nomme_l_etape_qui_echoue) {
  const auto manquant = plateforme::ecrire_fichier(racine / "absent" / "objet", "abc", false);
  ASSERT_FALSE(manquant.has_value());
  EXPECT_EQ(manquant.error().texte,
            texte_erreur_systeme(std::make_error_code(std::errc::no_such_file_or_directory)));

  // Writes to /dev/full fail with "no space left"; the link keeps the device
  // itself out of reach.
  fs::create_symlink("/dev/full", racine / "plein");
  const auto plein = plateforme::ecrire_fichier(racine / "plein", "abc", false);
  ASSERT_FALSE(plein.has_value());
  EXPECT_EQ(
      plein.error().texte,
      "ecriture : " + texte_erreur_systeme(std::make_error_code(std::errc::no_space_on_device)));
}

TEST_F(EcrireFichier, par_renommage_les_octets_sont_sur_le_disque_avant_le_nom) {
  const fs::path dossier = fs::canonical(racine);
  const fs::path chemin = dossier / "etat.json";
  const fs::path trace = dossier / "trace.txt";
  // The tracer comes before the sanitizer's runtime, which then must not mind.
  const char* asan = std::getenv("ASAN_OPTIONS");
  auto ecriture = plateforme::Processus::demarrer(
      {VORNAL_ECRITURE_RENOMMEE,
       {chemin.string(), "{}"},
       dossier,
       {{"LD_PRELOAD", VORNAL_TRACE_DISQUE},
        {"VORNAL_TRACE_DISQUE", trace.string()},
        {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}},
       {},
       false,
       false});
  ASSERT_TRUE(ecriture) << ecriture.error().texte;
  ASSERT_TRUE(ecriture->attendre());
  EXPECT_EQ(test::lire_fichier(chemin), "{}");

  // The file renamed to the record's name was flushed before.
  std::istringstream lignes(test::lire_fichier(trace));
  std::vector<std::string> vidages;
  std::optional<std::string> renomme;
  for (std::string ligne; std::getline(lignes, ligne) && !renomme;) {
    if (ligne.starts_with("flush ")) vidages.push_back(ligne.substr(6));
    if (ligne.starts_with("rename ") && ligne.ends_with(" " + chemin.string()))
      renomme = ligne.substr(7, ligne.size() - 8 - chemin.string().size());
  }
  ASSERT_TRUE(renomme) << test::lire_fichier(trace);
  EXPECT_NE(std::find(vidages.begin(), vidages.end(), *renomme), vidages.end()) << test::lire_fichier(trace);
}

}  // namespace
}  // namespace vornal
