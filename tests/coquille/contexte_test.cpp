/*
 * Checks the application context built from the embedded files: the launcher's identity, the
 * settings of its main window, its icons, and the content security policy together with the digest
 * of the injected bridge script.
 */
#include "coquille/contexte.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include "base/version.hpp"
#include "outils/bac_a_sable.hpp"

namespace vornal::coquille {
namespace {

// Builds the context from the program's embedded files; a failure is reported with the error's
// text.
ContexteApplication contexte() {
  auto c = construire_contexte(FichiersEmbarques::du_programme());
  EXPECT_TRUE(c) << c.error().texte;
  return *c;
}

TEST(Contexte, porte_l_identite_et_la_fenetre_main_avec_ses_reglages) {
  const auto c = contexte();
  EXPECT_EQ(c.nom, "Vornal");
  EXPECT_EQ(c.version, version_lanceur);
  EXPECT_EQ(c.identifiant, "fr.vornal.lanceur");
  EXPECT_EQ(c.description, "Lanceur Vornal");
  EXPECT_EQ(c.paquet, "vornal");
  const auto& f = c.fenetre;
  EXPECT_EQ(f.libelle, "main");
  EXPECT_EQ(f.titre, "Vornal");
  EXPECT_EQ(c.adresse_page(), "coquille://localhost/index.html");
  EXPECT_EQ(std::pair(f.largeur, f.hauteur), std::pair(1366, 800));
  EXPECT_EQ(std::pair(f.largeur_min, f.hauteur_min), std::pair(1100, 660));
  EXPECT_TRUE(f.centree && f.redimensionnable && f.maximisable && f.minimisable && f.fermable);
  EXPECT_TRUE(f.ombre && f.visible && f.focus && f.scripts);
  EXPECT_FALSE(f.decorations || f.plein_ecran || f.maximisee || f.transparente ||
               f.toujours_devant || f.depot_fichiers || f.raccourcis_zoom || f.navigation_privee);
  EXPECT_EQ(f.fond.rouge, 11);
  EXPECT_EQ(f.fond.vert, 13);
  EXPECT_EQ(f.fond.bleu, 20);
  EXPECT_EQ(f.fond.alpha, 255);
  ASSERT_EQ(c.icones.size(), 2u);  // the two PNG sizes; the .ico is for the package
  // The first icon must begin with the PNG file signature.
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(c.icones[0].data()), 4), "\x89PNG");
}

TEST(Contexte, la_politique_suit_l_ordre_et_nomme_le_pont_et_l_empreinte_du_script_injecte) {
  const auto c = contexte();
  // Scripts are allowed only from the page's own origin and the bridge script's digest, and
  // connections only to the bridge scheme and origin.
  EXPECT_EQ(c.politique_pour("/index.html"),
            "default-src 'self'; img-src 'self' data:; media-src 'self'; "
            "style-src 'self' 'unsafe-inline'; script-src 'self' " +
                c.empreinte_globale + "; connect-src " + std::string(schema_pont) + ": " +
                std::string(origine_pont));
  // The per-page table has one key, without digests of its own.
  ASSERT_EQ(c.empreintes_pages.size(), 1u);
  EXPECT_TRUE(c.empreintes_pages.at("/index.html").empty());

  // The digest is the bridge script's own SHA-256, as a quoted CSP source.
  ASSERT_EQ(c.empreinte_globale.size(), 53u);
  gchar* hex = g_compute_checksum_for_string(G_CHECKSUM_SHA256, c.script_pont.data(),
                                             gssize(c.script_pont.size()));
  GByteArray* octets = g_byte_array_new();
  // Each pair of hex digits becomes one byte, so "a3" gives 10*16 + 3 = 163.
  for (int i = 0; hex[i] && hex[i + 1]; i += 2) {
    const guint8 o = guint8(g_ascii_xdigit_value(hex[i]) * 16 + g_ascii_xdigit_value(hex[i + 1]));
    g_byte_array_append(octets, &o, 1);
  }
  gchar* base64 = g_base64_encode(octets->data, octets->len);
  EXPECT_EQ(c.empreinte_globale, "'sha256-" + std::string(base64) + "'");
  g_free(base64);
  g_byte_array_unref(octets);
  g_free(hex);

  // The injected script calls exactly the origin that connect-src names.
  EXPECT_NE(c.script_pont.find("\"" + std::string(origine_pont) + "/\""), std::string::npos);
}

}  // namespace
}  // namespace vornal::coquille
