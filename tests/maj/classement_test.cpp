#include "maj/classement.hpp"

#include <gtest/gtest.h>

#include "maj/empreinte.hpp"
#include "outils/bac_a_sable.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;

class ClasserFichiers : public test::BacASable {
 protected:
  void SetUp() override {
    BacASable::SetUp();
    dossier = racine / "Vornal";
  }

  // A file on disk with the record's entry proving it.
  Fichier poser(const std::string& chemin, const std::string& contenu) {
    test::ecrire_fichier(dossier / chemin, contenu);
    Fichier f{chemin, contenu.size(), sha256_hex(contenu)};
    indexes[chemin] = Indexe{f.taille, modif_fichier(dossier / chemin), f.sha256};
    return f;
  }

  static std::vector<std::string> chemins(const std::vector<Fichier>& fichiers) {
    std::vector<std::string> resultat;
    for (const auto& f : fichiers) resultat.push_back(f.chemin);
    return resultat;
  }

  fs::path dossier;
  std::unordered_map<std::string, Indexe> indexes;
};

TEST_F(ClasserFichiers, trie_chaque_cas_en_ordre_du_manifeste) {
  const Fichier prouve = poser("jeu/prouve.bin", "abc");
  Fichier autre_temps = poser("jeu/temps.bin", "def");
  indexes["jeu/temps.bin"].modif += 1;
  Fichier autre_empreinte = poser("jeu/empreinte.bin", "ghi");
  autre_empreinte.sha256 = sha256_hex("xyz");
  Fichier sans_entree = poser("jeu/sans_entree.bin", "jkl");
  indexes.erase("jeu/sans_entree.bin");
  Fichier mauvaise_taille = poser("jeu/taille.bin", "mnop");
  mauvaise_taille.taille = 3;
  const Fichier absent{"jeu/absent.bin", 3, sha256_hex("abs")};
  fs::create_directories(dossier / "jeu/dossier.bin");
  const Fichier dossier_a_la_place{"jeu/dossier.bin", 0, sha256_hex("")};
  const Fichier lien = poser("jeu/lien.bin", "abc");
  fs::remove(dossier / "jeu/lien.bin");
  fs::create_symlink(dossier / "jeu/prouve.bin", dossier / "jeu/lien.bin");
  const Fichier refuse{"../hors.bin", 3, sha256_hex("abc")};

  const std::vector<Fichier> manifeste{prouve,  autre_temps,        autre_empreinte, sans_entree, mauvaise_taille,
                                       absent, dossier_a_la_place, lien,            refuse};
  const Classement c = classer_fichiers(dossier, manifeste, indexes, false);
  EXPECT_EQ(chemins(c.a_telecharger),
            (std::vector<std::string>{"jeu/taille.bin", "jeu/absent.bin", "jeu/dossier.bin", "jeu/lien.bin"}));
  EXPECT_EQ(chemins(c.a_verifier),
            (std::vector<std::string>{"jeu/temps.bin", "jeu/empreinte.bin", "jeu/sans_entree.bin"}));
}

TEST_F(ClasserFichiers, reparer_ne_prouve_rien) {
  const Fichier a = poser("jeu/a.bin", "aaa");
  const Fichier b = poser("jeu/b.bin", "bbbb");
  const Classement c = classer_fichiers(dossier, {a, b}, indexes, true);
  EXPECT_TRUE(c.a_telecharger.empty());
  EXPECT_EQ(chemins(c.a_verifier), (std::vector<std::string>{"jeu/a.bin", "jeu/b.bin"}));
}

TEST_F(ClasserFichiers, verifie_et_renvoie_les_fichiers_faux_ou_illisibles) {
  const Fichier bon = poser("jeu/bon.bin", std::string(3'000'000, 'b'));
  Fichier faux = poser("jeu/faux.bin", "contenu");
  faux.sha256 = sha256_hex("autre");
  fs::create_directories(dossier / "jeu/illisible.bin");
  const Fichier illisible{"jeu/illisible.bin", 0, sha256_hex("")};
  const Fichier refuse{"../hors.bin", 3, sha256_hex("abc")};
  std::atomic<bool> annulation{false};
  Compteurs compteurs;
  const auto v = verifier_fichiers(dossier, {bon, faux, illisible, refuse}, annulation, compteurs);
  ASSERT_TRUE(v.has_value()) << v.error();
  EXPECT_EQ(chemins(v->a_telecharger), (std::vector<std::string>{"jeu/faux.bin", "jeu/illisible.bin"}));
  ASSERT_EQ(v->verifies.size(), 1u);
  EXPECT_EQ(v->verifies[0].first, "jeu/bon.bin");
  EXPECT_EQ(v->verifies[0].second, (Indexe{bon.taille, modif_fichier(dossier / bon.chemin), bon.sha256}));
  EXPECT_EQ(compteurs.fichiers_faits.load(), 3u);  // the refused path is not counted
  EXPECT_EQ(compteurs.octets_faits.load(), 3'000'000u + 7u);
}

TEST_F(ClasserFichiers, annulation_ne_rend_rien) {
  const Fichier a = poser("jeu/a.bin", "aaa");
  std::atomic<bool> annulation{true};
  Compteurs compteurs;
  const auto v = verifier_fichiers(dossier, {a}, annulation, compteurs);
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error(), "annule");
}

}  // namespace
}  // namespace vornal
