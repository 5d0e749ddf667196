/*
 * Checks how a folder picker's answer becomes an install folder. dossier_propose keeps a path
 * whose last part already reads Vornal in any letter case, appends /Vornal otherwise, decodes
 * local file URIs, and gives nothing for answers that are not local paths. The last test sends
 * "choisir_dossier" through the dispatcher with an application whose picker returns a fixed
 * answer, and reads the JSON reply and the picker's title.
 */
#include "commandes/choisir_dossier.hpp"

#include <gtest/gtest.h>

#include "outils/enregistreur.hpp"

namespace vornal {
namespace {

TEST(ChoisirDossier, propose_le_dossier_termine_par_vornal) {
  // A trailing blank, a digit or an accented letter makes a different name, so /Vornal is
  // appended. The file URI's percent escapes are decoded before the check.
  const std::pair<const char*, const char*> cas[] = {
      {"/home/joueur/Jeux", "/home/joueur/Jeux/Vornal"},
      {"/home/joueur/Vornal", "/home/joueur/Vornal"},
      {"/home/joueur/vOrNaL", "/home/joueur/vOrNaL"},
      {"/home/joueur/Vornal ", "/home/joueur/Vornal /Vornal"},
      {"/home/joueur/Vornal2", "/home/joueur/Vornal2/Vornal"},
      {"/home/joueur/Vornál", "/home/joueur/Vornál/Vornal"},
      {"/", "/Vornal"},
      {"file:///home/joueur/Jeux%20vid%C3%A9o", "/home/joueur/Jeux vidéo/Vornal"},
      {"file:///srv/VORNAL", "/srv/VORNAL"},
  };
  for (const auto& [choix, attendu] : cas) EXPECT_EQ(dossier_propose(choix), attendu) << choix;
}

TEST(ChoisirDossier, une_adresse_qui_n_est_pas_un_chemin_local_ne_propose_rien) {
  for (const char* choix : {"sftp://serveur/jeux", "file://serveur/jeux", "relatif/Jeux", ""}) {
    EXPECT_FALSE(dossier_propose(choix)) << choix;
  }
}

// The picker's answer as the shell would give it.
class ApplicationChoix : public test::ApplicationEnregistree {
 public:
  explicit ApplicationChoix(std::optional<std::string> choix) : choix_(std::move(choix)) {}
  // Keeps the title it was asked with so the test can check the wording shown to the player.
  std::optional<std::string> demander_dossier(std::string_view titre) override {
    titre_ = titre;
    return choix_;
  }
  std::string titre_;

 private:
  std::optional<std::string> choix_;
};

TEST(ChoisirDossier, la_commande_repond_le_dossier_ou_null_et_titre_le_selecteur) {
  Partage partage;
  ApplicationChoix choisi("/home/joueur/Jeux");
  auto r = test::appeler(partage, choisi, "choisir_dossier");
  ASSERT_TRUE(r.reconnu && r.reponse);
  EXPECT_TRUE(r.reponse->succes);
  EXPECT_EQ(r.reponse->json, "\"/home/joueur/Jeux/Vornal\"");
  EXPECT_EQ(choisi.titre_, "Dossier d'installation de Vornal");

  // A cancelled picker (no answer) and a non-local answer both give a successful reply holding
  // JSON null rather than an error.
  for (auto choix : {std::optional<std::string>(), std::optional<std::string>("sftp://x/y")}) {
    ApplicationChoix annule(choix);
    r = test::appeler(partage, annule, "choisir_dossier");
    ASSERT_TRUE(r.reconnu && r.reponse);
    EXPECT_TRUE(r.reponse->succes);
    EXPECT_EQ(r.reponse->json, "null");
  }
}

}  // namespace
}  // namespace vornal
