/*
 * Runs prouver_lanceur on the built launcher and on shell scripts written into the sandbox. It
 * checks the exact text for each way a received file can fail to prove it is the announced
 * version: it does not start, prints no version, exits in error, dies on a signal, prints several
 * lines, gives a different version, or does not end within the bound.
 */
#include "maj/preuve_lanceur.hpp"

#include <gtest/gtest.h>

#include "base/version.hpp"
#include "outils/bac_a_sable.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class PreuveLanceur : public test::BacASable {
 protected:
  // Each call rewrites the same path, racine/lanceur, with owner read, write and execute rights,
  // so each case replaces the script before it.
  fs::path programme(const std::string& contenu) {
    const fs::path chemin = racine / "lanceur";
    test::ecrire_fichier(chemin, contenu);
    fs::permissions(chemin, fs::perms::owner_all);
    return chemin;
  }
};

TEST_F(PreuveLanceur, le_vrai_lanceur_donne_sa_version_sans_rien_toucher) {
  // A sorted list of every path under the sandbox, taken before and after the run to show that the
  // launcher created nothing there.
  const auto contenus = [&] {
    std::vector<fs::path> vus;
    for (const auto& e : fs::recursive_directory_iterator(racine)) vus.push_back(e.path());
    std::sort(vus.begin(), vus.end());
    return vus;
  };
  const auto avant = contenus();
  // Spaces and a newline around the announced version do not stop the match.
  EXPECT_TRUE(prouver_lanceur(VORNAL_PROGRAMME, std::string(" ") + version_lanceur + "\n", 30s));
  EXPECT_EQ(contenus(), avant) << "no data folder, log or settings made";

  const auto autre = prouver_lanceur(VORNAL_PROGRAMME, "9.9.9", 30s);
  ASSERT_FALSE(autre);
  EXPECT_EQ(autre.error().texte, std::string("le fichier reçu est la version « ") +
                                     version_lanceur + " », pas la 9.9.9 annoncée");
}

TEST_F(PreuveLanceur, refuse_ce_qui_n_est_pas_le_lanceur_annonce) {
  const struct {
    const char* cas;
    std::string contenu;
    std::string texte;
  } cas[] = {
      {"vide", "", "le fichier reçu ne démarre pas (Exec format error (os error 8))"},
      {"windows", "MZ\x90" + std::string(265, '\0'),
       "le fichier reçu ne démarre pas (Exec format error (os error 8))"},
      {"muet", "#!/bin/sh\nexit 0\n", "le fichier reçu n'indique pas sa version (0.1.6 annoncée)"},
      {"en erreur", "#!/bin/sh\necho 0.1.6\nexit 3\n",
       "le fichier reçu s'arrête en erreur (code 3)"},
      {"tue", "#!/bin/sh\necho 0.1.6\nkill -SEGV $$\n",
       "le fichier reçu s'arrête sur le signal 11"},
      {"bavard", "#!/bin/sh\nprintf '0.1.6\\n0.1.6\\n'\n",
       "le fichier reçu est la version « 0.1.6 0.1.6 », pas la 0.1.6 annoncée"},
  };
  for (const auto& [nom, contenu, texte] : cas) {
    SCOPED_TRACE(nom);
    const auto r = prouver_lanceur(programme(contenu), "0.1.6", 30s);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().texte, texte);
    EXPECT_NE(r.error().genre, Erreur::Genre::delai);
  }
  // A script that prints the version and exits with 0 passes, so each refusal above comes from the
  // one thing that case changes.
  EXPECT_TRUE(prouver_lanceur(programme("#!/bin/sh\necho 0.1.6\n"), "0.1.6", 30s));
}

// A program that never ends, or leaves a child holding its output, is
// killed at the bound with all it started.
TEST_F(PreuveLanceur, un_programme_qui_ne_rend_pas_la_main_est_arrete_au_delai) {
  for (const char* contenu :
       {"#!/bin/sh\nexec sleep 1000\n", "#!/bin/sh\n(sleep 1000) &\necho 0.1.6\n"}) {
    SCOPED_TRACE(contenu);
    const auto r = prouver_lanceur(programme(contenu), "0.1.6", 300ms);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().genre, Erreur::Genre::delai);
    EXPECT_EQ(r.error().texte, "le fichier reçu ne répond pas à --version en 1 s");
  }
}

}  // namespace
}  // namespace vornal
