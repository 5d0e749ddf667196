/*
 * Tests how a command error turns into JSON, and the fixed local errors. Absent optional fields
 * are left out, keys come out sorted by byte, and the network, server and inactive errors carry
 * fixed codes and messages.
 */
#include "compte/erreur_commande.hpp"

#include <gtest/gtest.h>

#include "json/ecriture.hpp"

namespace vornal {
namespace {

TEST(ErreurCommande, laisse_de_cote_les_champs_absents) {
  const nlohmann::json objet = erreur_vers_json(erreur_reseau());
  // Only code and message remain; the absent champ and email add no keys.
  EXPECT_EQ(objet.size(), 2u);
  EXPECT_EQ(json::texte_compact(objet),
            std::string("{\"code\":\"reseau\",\"message\":\"") + message_reseau + "\"}");
}

TEST(ErreurCommande, range_les_cles_par_octets_croissants) {
  const ErreurCommande e{"email_non_verifie", "Confirme.", "email", "a@b.fr"};
  EXPECT_EQ(
      json::texte_compact(erreur_vers_json(e)),
      R"({"champ":"email","code":"email_non_verifie","email":"a@b.fr","message":"Confirme."})");
}

TEST(ErreurCommande, codes_et_messages_locaux) {
  // Sizes in bytes, not characters: the network message has 77 characters, with its é taking two
  // bytes in UTF-8, giving 78.
  EXPECT_EQ(std::string(message_reseau).size(), 78u);
  EXPECT_EQ(std::string(message_serveur).size(), 78u);
  EXPECT_EQ(erreur_serveur().code, "serveur");
  EXPECT_EQ(erreur_serveur().message,
            "Le serveur des comptes ne répond pas correctement : réessaie dans un moment.");
  EXPECT_EQ(erreur_reseau().message,
            "Impossible de joindre le serveur des comptes : vérifie ta connexion internet.");
  EXPECT_EQ(erreur_inactif().code, "inactif");
  EXPECT_EQ(erreur_inactif().message, "Les comptes Vornal ne sont pas encore ouverts.");
  // The inactive error has neither a field nor an email.
  EXPECT_FALSE(erreur_inactif().champ || erreur_inactif().email);
}

}  // namespace
}  // namespace vornal
