/*
 * Tests verifier_chemins_distincts on a list of manifest files. It must return an error naming the
 * first clash: the same path twice, two paths equal once ASCII letters fold to one case, or a path
 * that is both a file and the folder of another. Lists of near but distinct names must pass.
 */
#include "maj/chemins_distincts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornal {
namespace {

// Builds entries with size 1 and a 64-character digest; only the paths matter here.
std::vector<Fichier> fichiers(const std::vector<std::string>& chemins) {
  std::vector<Fichier> liste;
  for (const std::string& chemin : chemins) liste.push_back({chemin, 1, std::string(64, 'a')});
  return liste;
}

TEST(CheminsDistincts, refuse_une_entree_nommee_deux_fois) {
  const struct {
    std::vector<std::string> chemins;
    std::string erreur;
  } cas[] = {
      {{"jeu/a.dat", "jeu/b.dat", "jeu/a.dat"}, "chemin en double : jeu/a.dat"},
      // Where letter case is ignored these are one file; listed first, named first.
      {{"jeu/Donnees/A.dat", "jeu/x", "jeu/donnees/a.DAT"},
       "chemin en double : jeu/Donnees/A.dat, jeu/donnees/a.DAT"},
      {{"jeu/x", "jeu/x/a.dat"}, "chemin a la fois fichier et dossier : jeu/x"},
      // Apart in the list and with paths that sort between them.
      {{"jeu/x/y/z.dat", "jeu/x-b", "jeu/x.dat", "jeu/X"},
       "chemin a la fois fichier et dossier : jeu/X"},
      {{"serveur/main.py", "serveur/main.py/x"},
       "chemin a la fois fichier et dossier : serveur/main.py"},
  };
  // Each case must be refused with exactly its expected text.
  for (const auto& [chemins, erreur] : cas) {
    SCOPED_TRACE(erreur);
    const auto verifie = verifier_chemins_distincts(fichiers(chemins));
    ASSERT_FALSE(verifie.has_value());
    EXPECT_EQ(verifie.error().texte, erreur);
  }
}

TEST(CheminsDistincts, accepte_des_noms_voisins) {
  for (const std::vector<std::string>& chemins : std::vector<std::vector<std::string>>{
           {},
           {"jeu/x", "jeu/x-b", "jeu/x.dat", "jeu/xy/a", "jeu/y/x"},
           {"jeu/a/b", "jeu/a/c", "jeu/ab", "python/a/b"},
           // Only ASCII letters fold: these are two names everywhere.
           {"jeu/\xc3\xa9t\xc3\xa9", "jeu/\xc3\x89t\xc3\xa9"},
       }) {
    const auto verifie = verifier_chemins_distincts(fichiers(chemins));
    // The streamed message, and so the call to error(), is only evaluated when the check fails.
    EXPECT_TRUE(verifie.has_value())
        << (chemins.empty() ? "" : chemins.front()) << " : " << verifie.error().texte;
  }
}

}  // namespace
}  // namespace vornal
