#include "plateforme/ouverture.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>

#include "outils/gestionnaire.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;
using test::Appel;

class Ouverture : public test::BacAGestionnaire {
 protected:
  // The handlers run side by side: their order is not ours.
  void attendre_dans_le_desordre(std::vector<Appel> attendus) {
    // Both lists are sorted, so only the set of calls matters and not the order they arrived in.
    auto vus = attendre_appels(attendus.size());
    std::sort(vus.begin(), vus.end());
    std::sort(attendus.begin(), attendus.end());
    EXPECT_EQ(vus, attendus);
  }
};

// GIO must not leave the handler, or a helper process, for us to reap.
bool aucun_enfant() {
  int statut = 0;
  // waitpid with -1 and WNOHANG fails with ECHILD only when there is no child at all; a running
  // child or one not yet reaped returns 0 or a pid instead.
  return ::waitpid(-1, &statut, WNOHANG) == -1 && errno == ECHILD;
}

TEST_F(Ouverture, le_gestionnaire_recoit_exactement_le_chemin_du_dossier) {
  installer_gestionnaire();
  std::vector<Appel> attendus;
  // The names include doubled and trailing spaces, accents, a lone byte that is not valid UTF-8,
  // and shell metacharacters.
  for (const char* nom : {"simple", "avec des  blancs ", "Données d'été", "octet \xE9 seul",
                          "signes $(id) `id` ; & %20 #"}) {
    const fs::path dossier = racine / "jeux" / nom;
    fs::create_directories(dossier);
    auto ouvert = plateforme::ouvrir_dossier_systeme(dossier);
    ASSERT_TRUE(ouvert) << ouvert.error().texte;
    attendus.push_back({dossier.string()});
  }
  EXPECT_TRUE(aucun_enfant());
  attendre_dans_le_desordre(attendus);
}

TEST_F(Ouverture, le_gestionnaire_recoit_l_adresse_telle_quelle_en_un_argument) {
  installer_gestionnaire();
  std::vector<Appel> attendus;
  for (const char* adresse :
       {"https://", "https://exemple.test/a b  c?q=é&r=1#ancre",
        "https://exemple.test/$(id);`id`|'x'>y", "https://exemple.test/%20%22"}) {
    auto ouvert = plateforme::ouvrir_adresse_systeme(adresse);
    ASSERT_TRUE(ouvert) << ouvert.error().texte;
    attendus.push_back({adresse});
  }
  EXPECT_TRUE(aucun_enfant());
  attendre_dans_le_desordre(attendus);
}

TEST_F(Ouverture, sans_gestionnaire_rend_le_texte_du_systeme) {
  auto dossier = plateforme::ouvrir_dossier_systeme(racine);
  ASSERT_FALSE(dossier);
  EXPECT_FALSE(dossier.error().texte.empty());
  auto adresse = plateforme::ouvrir_adresse_systeme("https://exemple.test/");
  ASSERT_FALSE(adresse);
  EXPECT_FALSE(adresse.error().texte.empty());
  EXPECT_TRUE(aucun_enfant());
}

TEST_F(Ouverture, refuse_un_octet_nul_plutot_que_d_ouvrir_moins) {
  installer_gestionnaire();
  // The explicit length of 24 keeps the NUL and the "b" after it in the string; cutting at the NUL
  // would open a shorter address.
  const std::string adresse("https://exemple.test/a\0b", 24);
  EXPECT_FALSE(plateforme::ouvrir_adresse_systeme(adresse));
  EXPECT_FALSE(plateforme::ouvrir_dossier_systeme(racine.string() + std::string("\0/jeux", 6)));
  // Neither refusal may have reached the handler.
  EXPECT_TRUE(appels().empty());
}

}  // namespace
}  // namespace vornal
