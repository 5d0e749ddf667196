// vornal-publier, run as the maker runs it, its depot read by the launcher.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "depot.hpp"
#include "maj/client_maj.hpp"
#include "maj/empreinte.hpp"
#include "maj/manifeste_signe.hpp"
#include "outils/bac_a_sable.hpp"
#include "outils/serveur_maj.hpp"
#include "outils/serveur_python.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A code of -1 means popen failed or the tool did not exit normally.
struct Sortie {
  int code = -1;
  std::string texte;  // stdout and stderr together
};

// The arguments go to the shell unquoted, so a caller quotes any argument with spaces itself, as
// with --publie 'le 1er decembre'. 2>&1 merges stderr into the captured text. The output is read
// to EOF before pclose collects the wait status.
Sortie executer(const std::string& arguments) {
  const std::string commande =
      std::string(VORNAL_BINAIRES) + "/vornal-publier " + arguments + " 2>&1";
  Sortie sortie;
  FILE* flux = ::popen(commande.c_str(), "r");
  if (!flux) return sortie;
  char tampon[512];
  while (std::size_t lus = std::fread(tampon, 1, sizeof tampon, flux))
    sortie.texte.append(tampon, lus);
  const int etat = ::pclose(flux);
  // A tool exiting with 1 gives code 1, while one killed by a signal gives -1.
  sortie.code = WIFEXITED(etat) ? WEXITSTATUS(etat) : -1;
  return sortie;
}

// Drops every trailing newline, so a key file ending in "\n" compares equal to the bare key text
// passed to the launcher.
std::string sans_fin_de_ligne(std::string texte) {
  while (!texte.empty() && texte.back() == '\n') texte.pop_back();
  return texte;
}

class Publier : public test::BacASable {
 protected:
  void SetUp() override {
    // The base SetUp runs first so that racine exists before the game folder is built under it.
    BacASable::SetUp();
    jeu = racine / "jeu_source";
    depot = racine / "depot";
    cle_test = test::dossier_sources_tests().string() + "/cles/cle_test.secrete";
    publique_test = sans_fin_de_ligne(
        test::lire_fichier(test::dossier_sources_tests().string() + "/cles/cle_test.pub"));
    // Only five of these end up published, as the first test checks. Files under serveur/saves and
    // serveur/logs, autres/ and the top-level LISEZMOI are left out. The empty serveur/vide.txt is
    // still listed.
    for (const auto& [chemin, contenu] : {std::pair{"jeu/bin/client", "client"},
                                          {"jeu/donnees/carte.bin", "carte"},
                                          {"python/lib/os.py", "import posix"},
                                          {"serveur/main.py", "print()"},
                                          {"serveur/vide.txt", ""},
                                          {"serveur/saves/monde.dat", "monde"},
                                          {"serveur/logs/journal.txt", "log"},
                                          {"autres/ignore.txt", "x"},
                                          {"LISEZMOI", "x"}}) {
      fs::create_directories((jeu / chemin).parent_path());
      test::ecrire_fichier(jeu / chemin, contenu);
    }
  }

  // Serves the depot folder over HTTP through a Python script, points VORNAL_ADRESSE at it, and
  // fetches and verifies the manifest with the given public key. The server is a local object, so
  // it lives only for this call. If it fails to start, its error text comes back as the Echec.
  Resultat<Manifeste> lire_par_http(const std::string& cle) {
    test::ServeurPython serveur;
    if (std::string erreur = serveur.demarrer("depot_simple.py", {"--dossier", depot.string()});
        !erreur.empty()) {
      return Echec(erreur);
    }
    definir_env("VORNAL_ADRESSE", serveur.adresse());
    return obtenir_manifeste(client_maj(), 10ms, cle);
  }

  fs::path jeu, depot;
  std::string cle_test, publique_test;
};

TEST_F(Publier, fait_un_depot_que_le_lanceur_accepte) {
  // The launcher is a script that prints 0.2.0, matching --version-lanceur. The refusal test below
  // shows that the tool runs the file and compares what it prints.
  const std::string lanceur = "#!/bin/sh\necho 0.2.0\n";
  test::ecrire_fichier(racine / "lanceur.bin", lanceur);
  fs::permissions(racine / "lanceur.bin", fs::perms::owner_all);
  test::ecrire_fichier(racine / "notes.json",
                       R"([{"build":5,"titre":"Nouveautes","points":["a","b"]}])");
  const Sortie sortie =
      executer("publier " + jeu.string() + " " + depot.string() + " --cle " + cle_test +
               " --build 5 --patch 1.5.0 --publie 'le 1er decembre' --lanceur " +
               (racine / "lanceur.bin").string() + " --version-lanceur 0.2.0 --notes " +
               (racine / "notes.json").string() + " --comptes https://comptes.vornal.test");
  ASSERT_EQ(sortie.code, 0) << sortie.texte;

  const auto lu = lire_par_http(publique_test);
  ASSERT_TRUE(lu.has_value()) << lu.error().texte;
  EXPECT_EQ(lu->build, 5u);
  EXPECT_EQ(lu->patch, "1.5.0");
  EXPECT_EQ(lu->publie, "le 1er decembre");
  std::vector<std::string> chemins;
  // Each listed file is checked three ways: its size and hash against the source, and its content
  // stored in the depot under fichiers/ named by its sha256.
  for (const Fichier& f : lu->fichiers) {
    chemins.push_back(f.chemin);
    const std::string contenu = test::lire_fichier(jeu / f.chemin);
    EXPECT_EQ(f.taille, contenu.size()) << f.chemin;
    EXPECT_EQ(f.sha256, sha256_hex(contenu)) << f.chemin;
    EXPECT_EQ(test::lire_fichier(depot / "fichiers" / f.sha256.texte()), contenu) << f.chemin;
  }
  // The vectors are compared in order, so the manifest must list the files in exactly this order.
  EXPECT_EQ(chemins,
            (std::vector<std::string>{"jeu/bin/client", "jeu/donnees/carte.bin", "python/lib/os.py",
                                      "serveur/main.py", "serveur/vide.txt"}));
  ASSERT_TRUE(lu->lanceur.has_value());
  EXPECT_EQ(lu->lanceur->version, "0.2.0");
  EXPECT_EQ(test::lire_fichier(depot / "fichiers" / lu->lanceur->sha256), lanceur);
  ASSERT_EQ(lu->notes.size(), 1u);
  EXPECT_EQ(lu->notes[0].points, (std::vector<std::string>{"a", "b"}));
  ASSERT_TRUE(lu->comptes.has_value());
  EXPECT_EQ(lu->comptes->api, "https://comptes.vornal.test");
}

TEST_F(Publier, une_nouvelle_version_remplace_le_manifeste_et_garde_les_objets) {
  const std::string commande =
      "publier " + jeu.string() + " " + depot.string() + " --cle " + cle_test;
  ASSERT_EQ(executer(commande + " --build 1").code, 0);
  const std::string ancien = sha256_hex("client");
  test::ecrire_fichier(jeu / "jeu/bin/client", "client v2");
  // Only jeu/bin/client changed since build 1, so exactly one new object is reported. The object
  // for the old content stays in the depot.
  const Sortie sortie = executer(commande + " --build 2");
  ASSERT_EQ(sortie.code, 0) << sortie.texte;
  EXPECT_NE(sortie.texte.find("1 nouveaux objets"), std::string::npos) << sortie.texte;
  EXPECT_TRUE(fs::exists(depot / "fichiers" / ancien));

  const auto lu = lire_par_http(publique_test);
  ASSERT_TRUE(lu.has_value()) << lu.error().texte;
  EXPECT_EQ(lu->build, 2u);
  // Without --lanceur or --comptes, build 2's manifest has neither, so nothing carries over from
  // the earlier manifest.
  EXPECT_FALSE(lu->lanceur.has_value());
  EXPECT_FALSE(lu->comptes.has_value());
  // at(0) is jeu/bin/client, given the file order checked in the first test.
  EXPECT_EQ(lu->fichiers.at(0).sha256, sha256_hex("client v2"));
}

TEST_F(Publier, cle_fait_une_paire_neuve_sans_jamais_en_ecraser_une) {
  const fs::path secret = racine / "maj.secrete", publique = racine / "maj.pub";
  ASSERT_EQ(executer("cle " + secret.string() + " " + publique.string()).code, 0);
  // Masking with all compares only the permission bits: the secret must be exactly 0600.
  EXPECT_EQ(fs::status(secret).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  const std::string texte_secret = test::lire_fichier(secret);
  const std::string texte_publique = sans_fin_de_ligne(test::lire_fichier(publique));
  EXPECT_EQ(texte_publique.size(), 44u);

  // A second run aimed at an existing secret exits with 1. It leaves the secret byte for byte as
  // it was and writes no public key.
  const Sortie encore = executer("cle " + secret.string() + " " + (racine / "autre.pub").string());
  EXPECT_EQ(encore.code, 1);
  EXPECT_NE(encore.texte.find("existe deja"), std::string::npos) << encore.texte;
  EXPECT_EQ(test::lire_fichier(secret), texte_secret);
  EXPECT_FALSE(fs::exists(racine / "autre.pub"));

  ASSERT_EQ(executer("publier " + jeu.string() + " " + depot.string() + " --cle " +
                     secret.string() + " --build 3")
                .code,
            0);
  // A manifest signed with the new secret verifies with the new public key. The test key's public
  // key rejects it with the launcher's signature message.
  const auto lu = lire_par_http(texte_publique);
  EXPECT_TRUE(lu.has_value()) << lu.error().texte;
  const auto autre = lire_par_http(publique_test);
  ASSERT_FALSE(autre.has_value());
  EXPECT_EQ(autre.error().texte, "signature invalide : mise a jour refusee");
}

TEST_F(Publier, refuse_ce_que_le_lanceur_refuserait_sans_rien_publier) {
  const std::string debut =
      "publier " + jeu.string() + " " + depot.string() + " --cle " + cle_test + " --build 1";
  test::ecrire_fichier(racine / "notes.json", R"([{"titre":"sans build"}])");
  // A path holding ':' makes the whole publication fail with code 1.
  test::ecrire_fichier(jeu / "jeu/a:b", "x");
  // A launcher is published only as the version it says it is.
  const fs::path ancien = racine / "ancien", vide = racine / "vide";
  test::ecrire_fichier(ancien, "#!/bin/sh\necho 0.1.5\n");
  test::ecrire_fichier(vide, "");
  // Both files get the owner's full rights, so each refusal comes from what the file does when
  // run: one prints 0.1.5, and the empty one fails at exec.
  for (const fs::path& f : {ancien, vide}) fs::permissions(f, fs::perms::owner_all);
  const std::string sans_chemin = "publier " + jeu.string() + " " + depot.string() + " --cle " +
                                  cle_test + " --build 1 --version-lanceur 0.1.6 --lanceur ";
  // Exit code 2 marks bad or missing arguments (--build -1, --lanceur without --version-lanceur).
  // Code 1 marks input the tool reads and then refuses. Each case looks only for a fragment of the
  // output.
  const struct {
    std::string arguments, message;
    int code;
  } cas[] = {
      {debut, "chemin refuse dans le manifeste : jeu/a:b", 1},
      {"publier " + jeu.string() + " " + depot.string() + " --cle " + cle_test + " --build -1",
       "--build", 2},
      {"publier " + jeu.string() + " " + depot.string() + " --cle " +
           (racine / "absente").string() + " --build 1",
       "cle", 1},
      {debut + " --lanceur " + (jeu / "LISEZMOI").string(), "--version-lanceur", 2},
      {sans_chemin + ancien.string(),
       "--version-lanceur 0.1.6 refuse pour " + ancien.string() +
           " : le fichier reçu est la version « 0.1.5 », pas la 0.1.6 annoncée",
       1},
      {sans_chemin + vide.string(),
       "--version-lanceur 0.1.6 refuse pour " + vide.string() +
           " : le fichier reçu ne démarre pas (Exec format error (os error 8))",
       1},
  };
  for (const auto& [arguments, message, code] : cas) {
    SCOPED_TRACE(arguments);
    const Sortie sortie = executer(arguments);
    EXPECT_EQ(sortie.code, code) << sortie.texte;
    EXPECT_NE(sortie.texte.find(message), std::string::npos) << sortie.texte;
  }
  // With the bad path removed, the notes run fails only because its single note has no build.
  fs::remove(jeu / "jeu/a:b");
  const Sortie notes = executer(debut + " --notes " + (racine / "notes.json").string());
  EXPECT_EQ(notes.code, 1);
  EXPECT_NE(notes.texte.find("notes illisibles"), std::string::npos) << notes.texte;
  // None of the refused runs above may have left a manifest in the stable channel.
  EXPECT_FALSE(fs::exists(depot / "canal/stable/manifeste.json"));
}

// The launcher reads no manifest past its size limit: the publisher checks
// what it is about to publish against the same limit, and a refused build
// leaves the published one as it was. A small limit stands for the real one.
TEST_F(Publier, ne_publie_pas_un_manifeste_que_le_lanceur_trouverait_trop_grand) {
  // The library is called directly so that limite_manifeste can be set per call, which the command
  // line does not offer here.
  publier::CleSecrete cle;
  ASSERT_TRUE(publier::lire_cle_secrete(cle_test, cle).has_value());
  // Notes of over a mebibyte make the manifest larger than the limit below.
  test::ecrire_fichier(
      racine / "notes.json",
      R"([{"build":1,"resume":")" + std::string(std::size_t{1} << 20, 'n') + R"("}])");
  publier::Publication p;
  p.dossier_jeu = jeu;
  p.depot = depot;
  p.notes = racine / "notes.json";
  p.build = 1;
  ASSERT_TRUE(publier::publier(p, cle).has_value());
  const fs::path canal = depot / "canal/stable";
  const std::string manifeste = test::lire_fichier(canal / "manifeste.json");
  const std::string signature = test::lire_fichier(canal / "manifeste.sig");
  ASSERT_GT(manifeste.size(), std::size_t{1} << 20);

  // Build 2's manifest is as long as build 1's.
  p.build = 2;
  const struct {
    std::size_t limite;
    bool publie;
  } cas[] = {{manifeste.size() - 1, false}, {manifeste.size(), true}};
  for (const auto& [limite, publie] : cas) {
    SCOPED_TRACE(limite);
    p.limite_manifeste = limite;
    const auto bilan = publier::publier(p, cle);
    if (!publie) {
      ASSERT_FALSE(bilan.has_value());
      EXPECT_EQ(bilan.error().texte,
                "le lanceur refuserait ce manifeste : manifeste trop grand (plus de 1 Mio)");
      EXPECT_EQ(test::lire_fichier(canal / "manifeste.json"), manifeste);
      EXPECT_EQ(test::lire_fichier(canal / "manifeste.sig"), signature);
      // A refused build writes no manifest.json.tmp in the channel and leaves the published
      // manifest and signature unchanged.
      EXPECT_FALSE(fs::exists(canal / "manifeste.json.tmp"));
      continue;
    }
    ASSERT_TRUE(bilan.has_value()) << bilan.error().texte;
    const std::string nouveau = test::lire_fichier(canal / "manifeste.json");
    EXPECT_EQ(nouveau.size(), limite);
    // The launcher's own check, given the same limit, accepts what the publisher just wrote.
    EXPECT_TRUE(controler_manifeste(nouveau, limite).has_value());
  }
}

// The publishing tool holds to the launcher's own limit, not a copy of it.
TEST(LimiteManifeste, le_publieur_prend_celle_du_lanceur) {
  // The default in Publication equals the launcher's constant, which is 256 << 20 = 268,435,456
  // bytes.
  EXPECT_EQ(publier::Publication{}.limite_manifeste, limite_manifeste);
  EXPECT_EQ(limite_manifeste, std::size_t{256} << 20);
}

}  // namespace
}  // namespace vornal
