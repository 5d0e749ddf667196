// The headless test installation, run through the real `vornal` program
// against a depot published with vornal-publier and the test key.

#include "maj/essai_installation.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "base/version.hpp"
#include "lanceur/dossier_jeu.hpp"
#include "main/ligne_commande.hpp"
#include "maj/decimales.hpp"
#include "maj/empreinte.hpp"
#include "maj/etat_local.hpp"
#include "outils/bac_a_sable.hpp"
#include "outils/depot.hpp"
#include "outils/enfant_lie.hpp"
#include "outils/jeu_de_test.hpp"
#include "outils/montages.hpp"
#include "outils/plantes.hpp"
#include "outils/serveur_maj.hpp"
#include "outils/serveur_nginx.hpp"
#include "plateforme/processus.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;

// Runs a shell command with all of its output discarded. It returns the exit code, or -1 when the
// command did not exit normally, for example when a signal killed it.
int executer(const std::string& commande) {
  const int etat = std::system((commande + " >/dev/null 2>&1").c_str());
  return WIFEXITED(etat) ? WEXITSTATUS(etat) : -1;
}

// Splits a file into lines without their newlines. A missing file gives whatever
// test::lire_fichier returns for it.
std::vector<std::string> lignes(const fs::path& fichier) {
  std::istringstream flux(test::lire_fichier(fichier));
  std::vector<std::string> resultat;
  for (std::string ligne; std::getline(flux, ligne);) resultat.push_back(ligne);
  return resultat;
}

// One progress line of the report. The groups are the phase, bytes done, bytes in total, files
// done and files in total; the speed has exactly one decimal.
const std::regex ligne_progression(
    R"((verification|telechargement) (\d+)/(\d+) octets, (\d+)/(\d+) fichiers, \d+\.\d Mo/s)");

// Each test gets a depot of build 3 published by vornal-publier from three files of 600 000, 90
// 000 and 17 bytes and signed with the test key. A ServeurMaj serves it, and VORNAL_ADRESSE points
// at that server, so child runs of vornal inherit the address.
class EssaiInstallation : public test::BacASable {
 protected:
  void SetUp() override {
    BacASable::SetUp();
    const fs::path source = racine / "source";
    test::ecrire_fichier(source / "jeu/client", test::octets_aleatoires(600'000, 1));
    test::ecrire_fichier(source / "jeu/donnees/carte.bin", test::octets_aleatoires(90'000, 2));
    test::ecrire_fichier(source / "serveur/main.py", "print('serveur')\n");
    depot = racine / "depot";
    // The publisher must exit with 0. Otherwise every test of the fixture stops here, before any
    // server is started.
    ASSERT_EQ(
        executer(std::string(VORNAL_BINAIRES) + "/vornal-publier publier '" + source.string() +
                 "' '" + depot.string() + "' --cle '" + test::dossier_sources_tests().string() +
                 "/cles/cle_test.secrete' --build 3"),
        0);
    // The server is kept in an optional so that a test can replace it with one serving another
    // depot, through emplace.
    serveur_.emplace(depot);
    definir_env("VORNAL_ADRESSE", serveur_->adresse());
    dossier = racine / "Vornal";
  }

  // Runs the real program from racine, so relative folders resolve under the sandbox. The
  // arguments go in unquoted: callers quote the folder themselves.
  int vornal(const std::string& arguments) {
    return executer("cd '" + racine.string() + "' && '" + std::string(VORNAL_PROGRAMME) + "' " +
                    arguments);
  }

  // The headless installation into `dossier`, left running.
  Resultat<plateforme::Processus> demarrer_essai() {
    plateforme::DemandeProcessus demande;
    demande.programme = VORNAL_PROGRAMME;
    demande.arguments = {"--essai-installation", dossier.string()};
    demande.dossier = racine;
    // The started process writes nothing to the test's output. Its results are read from the
    // report file.
    demande.flux_nuls = true;
    return plateforme::Processus::demarrer(demande);
  }

  // The report that --essai-installation appends to. Each run adds one start line, then progress
  // lines, then one OK or ECHEC line.
  fs::path rapport() const { return dossier / "lanceur" / "essai.txt"; }
  // The first line a run writes: launcher version, server address and folder. It needs serveur_ to
  // be set.
  std::string debut() const {
    return std::string("essai : lanceur ") + version_lanceur + ", adresse " + serveur_->adresse() +
           ", dossier " + dossier.string();
  }

  fs::path depot;
  fs::path dossier;
  std::optional<test::ServeurMaj> serveur_;
};

TEST_F(EssaiInstallation, installe_puis_rien_a_faire_puis_repare) {
  const std::regex ok(R"(OK version 3 installee : 3 fichiers en \d+ s)");
  // A first run into an empty folder downloads every file.
  ASSERT_EQ(vornal("--essai-installation '" + dossier.string() + "'"), 0);
  EXPECT_EQ(test::lire_fichier(dossier / "jeu/client"),
            test::lire_fichier(racine / "source/jeu/client"));
  auto l = lignes(rapport());
  // At least the start line, one progress line and the result line.
  ASSERT_GE(l.size(), 3u);
  EXPECT_EQ(l.front(), debut());
  EXPECT_TRUE(std::regex_match(l.back(), ok)) << l.back();
  std::smatch m;
  for (std::size_t i = 1; i + 1 < l.size(); ++i)
    EXPECT_TRUE(std::regex_match(l[i], ligne_progression)) << l[i];
  // The last progress line comes before the result. Its total of 690017 bytes is 600 000 + 90 000
  // + 17, over 3 files.
  const std::string& fin_phase = l[l.size() - 2];
  ASSERT_TRUE(std::regex_match(fin_phase, m, ligne_progression)) << fin_phase;
  EXPECT_EQ(m[1], "telechargement");
  EXPECT_EQ(m[2], "690017");
  EXPECT_EQ(m[3], "690017");
  EXPECT_EQ(m[4], "3");
  // The headless mode writes no start line of its own to the log.
  EXPECT_EQ(test::lire_fichier(config / "Vornal/journal.txt").find("demarre"), std::string::npos);

  // Nothing to fetch or re-hash: a start line and the result, nothing between.
  ASSERT_EQ(vornal("--essai-installation '" + dossier.string() + "'"), 0);
  // The report is appended to across runs, so the second run's lines start at index avant.
  const auto avant = l.size();
  l = lignes(rapport());
  ASSERT_EQ(l.size(), avant + 2);
  EXPECT_EQ(l[avant], debut());
  EXPECT_TRUE(std::regex_match(l[avant + 1], ok)) << l[avant + 1];

  // Repair: every file re-hashed, progress in the verification phase.
  ASSERT_EQ(vornal("--essai-installation '" + dossier.string() + "' --reparer"), 0);
  l = lignes(rapport());
  // After the repair run's start line at avant + 2 come at least one progress line and the result,
  // so the size is at least avant + 5.
  ASSERT_GE(l.size(), avant + 5);
  EXPECT_EQ(l[avant + 2], debut());
  ASSERT_TRUE(std::regex_match(l[l.size() - 2], m, ligne_progression)) << l[l.size() - 2];
  EXPECT_EQ(m[1], "verification");
  EXPECT_EQ(m[2], "690017");
  EXPECT_TRUE(std::regex_match(l.back(), ok)) << l.back();
}

TEST_F(EssaiInstallation, installe_un_depot_servi_par_nginx) {
  test::ServeurNginx nginx;
  // An empty string from demarrer means nginx started. Otherwise the string is the failure shown.
  ASSERT_EQ(nginx.demarrer(depot, racine / "nginx"), "");
  definir_env("VORNAL_ADRESSE", nginx.adresse());
  ASSERT_EQ(vornal("--essai-installation '" + dossier.string() + "'"), 0);
  for (const char* chemin : {"jeu/client", "jeu/donnees/carte.bin", "serveur/main.py"})
    EXPECT_EQ(test::lire_fichier(dossier / chemin), test::lire_fichier(racine / "source" / chemin))
        << chemin;
  EXPECT_TRUE(lignes(rapport()).back().starts_with("OK version 3 installee : 3 fichiers en "))
      << lignes(rapport()).back();
}

TEST_F(EssaiInstallation, dossier_relatif_refuse) {
  // The folder is relative, so the run exits with 1, though it still writes its report under
  // racine/relatif because the program runs from racine.
  ASSERT_EQ(vornal("--essai-installation relatif"), 1);
  const auto l = lignes(racine / "relatif/lanceur/essai.txt");
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0], std::string("essai : lanceur ") + version_lanceur + ", adresse " +
                      serveur_->adresse() + ", dossier relatif");
  // The failure text is exactly the one valider_dossier gives for the same folder.
  EXPECT_EQ(l[1], "ECHEC " + valider_dossier("relatif").error().texte);
}

TEST_F(EssaiInstallation, serveur_injoignable) {
  definir_env("VORNAL_ADRESSE", "http://127.0.0.1:1");
  // Called in-process this time: port 1 has no listener, and the function returns the exit code
  // the program would have given.
  EXPECT_EQ(essai_installation(dossier, false), 1);
  const auto l = lignes(rapport());
  ASSERT_EQ(l.size(), 2u);
  EXPECT_TRUE(l[1].starts_with("ECHEC serveur de mises a jour injoignable (")) << l[1];
}

TEST_F(EssaiInstallation, un_objet_manquant_echoue_avec_son_chemin) {
  // The depot's objects are told apart here only by size. The 90 000-byte one is carte.bin's, and
  // its removal makes the server answer 404.
  for (const auto& objet : fs::directory_iterator(depot / "fichiers"))
    if (fs::file_size(objet.path()) == 90'000) fs::remove(objet.path());
  // Waits of 1 ms so the retries after the 404 do not slow the test down.
  ParametresMaj rapide;
  rapide.attentes = {std::chrono::milliseconds(1), std::chrono::milliseconds(1),
                     std::chrono::milliseconds(1)};
  EXPECT_EQ(essai_installation(dossier, false, rapide), 1);
  // The last line names the file's path, the phase and the HTTP status.
  EXPECT_EQ(lignes(rapport()).back(),
            "ECHEC jeu/donnees/carte.bin : telechargement : erreur 404 Not Found");
}

TEST_F(EssaiInstallation, une_seconde_installation_dans_le_meme_dossier_est_refusee) {
  // The first run holds the folder while its manifest request hangs.
  serveur_->pannes({{{"type", "bloquer"},
                     {"objet", "manifeste.json"},
                     {"apres", 0},
                     {"secondes", 120},
                     {"fois", 1}}});
  plateforme::DemandeProcessus demande;
  demande.programme = fs::path(VORNAL_BINAIRES) / "vornal";
  demande.arguments = {"--essai-installation", dossier.string()};
  demande.dossier = racine;
  demande.flux_nuls = true;
  auto premiere = plateforme::Processus::demarrer(demande);
  ASSERT_TRUE(premiere) << premiere.error().texte;
  // Waits until the blocked manifest request has reached the server, so the first run holds the
  // folder before the second run starts.
  ASSERT_TRUE(test::attendre_que([&] { return serveur_->requetes().size() >= 1; }));

  EXPECT_EQ(vornal("--essai-installation '" + dossier.string() + "'"), 1);
  EXPECT_EQ(lignes(rapport()).back(),
            "ECHEC une autre installation est deja en cours dans " + dossier.string());
  // One request still: the refusal comes before any fetch.
  EXPECT_EQ(serveur_->requetes().size(), 1u) << "the refused run fetches nothing";

  // A holder that dies frees the folder.
  ASSERT_TRUE(premiere->terminer());
  // The block was set for one request only ("fois" 1), so this run's manifest request is answered
  // normally.
  EXPECT_EQ(vornal("--essai-installation '" + dossier.string() + "'"), 0);
  EXPECT_TRUE(lignes(rapport()).back().starts_with("OK version 3 installee : 3 fichiers en "))
      << lignes(rapport()).back();
}

// A link to a file outside the folder, or a FIFO, planted where the launcher
// keeps its own working files: the installation succeeds, the file outside
// keeps its bytes, and nothing waits on the FIFO (the program runs with a
// bound, a failure when it does not end).
TEST_F(EssaiInstallation, aucun_fichier_de_travail_ne_suit_un_lien_ni_n_attend_une_fifo) {
  const fs::path dehors = racine / "dehors";
  const std::string contenu = "a garder tel quel\n";
  const fs::path lanceur = dossier / "lanceur";
  std::vector<fs::path> partiels;
  // Partial downloads are named after the SHA-256 of the file's content, followed by _0.part,
  // under lanceur/telechargements.
  for (const char* chemin : {"jeu/client", "jeu/donnees/carte.bin", "serveur/main.py"})
    partiels.push_back(lanceur / "telechargements" /
                       (sha256_hex(test::lire_fichier(racine / "source" / chemin)) + "_0.part"));
  const struct {
    const char* nom;
    std::vector<fs::path> chemins;
  } places[] = {
      {".ecriture", {lanceur / ".ecriture"}},
      {"etat.json.tmp", {lanceur / "etat.json.tmp"}},
      {"etat.ajouts", {lanceur / "etat.ajouts"}},
      {"partiels", partiels},
      {"essai.txt", {rapport()}},
  };
  // Each place is crossed with each plant kind, in a folder removed and rebuilt every time, with
  // the outside file rewritten to its known content.
  for (const auto& place : places) {
    for (const test::Plante plante : test::plantes_dehors) {
      SCOPED_TRACE(std::string(place.nom) + " " + test::nom_plante(plante));
      fs::remove_all(dossier);
      test::ecrire_fichier(dehors, contenu);
      for (const fs::path& p : place.chemins) {
        fs::create_directories(p.parent_path());
        ASSERT_TRUE(test::planter(plante, p, dehors));
      }
      // The child runs with a time bound. a_fini is false when it had to be stopped, which is what
      // a blocking open on a FIFO would cause.
      const auto fin = test::attendre_enfant(
          test::lancer_lie({VORNAL_PROGRAMME, "--essai-installation", dossier.string()},
                           test::environnement_actuel()));
      EXPECT_TRUE(fin.a_fini) << "waited on the FIFO";
      EXPECT_EQ(fin.code, 0);
      EXPECT_EQ(test::lire_fichier(dehors), contenu);
      bool propres = true;
      for (const fs::path& p : place.chemins) {
        const auto etat = fs::symlink_status(p);
        // Each path must be either gone or a regular file with a single hard link. A hard link to
        // dehors would have a count of 2, and a symbolic link or a FIFO is not a regular file
        // under symlink_status.
        propres = propres &&
                  (!fs::exists(etat) || (fs::is_regular_file(etat) && fs::hard_link_count(p) == 1));
      }
      // When a link or FIFO is left, the content checks below would only repeat the failure, so
      // this case stops there.
      if (!propres) {
        ADD_FAILURE() << "a link or a FIFO is still there";
        continue;
      }
      EXPECT_EQ(test::lire_fichier(dossier / "jeu/client"),
                test::lire_fichier(racine / "source/jeu/client"));
      const auto l = lignes(rapport());
      EXPECT_TRUE(!l.empty() && l.back().starts_with("OK version 3 installee : "))
          << test::lire_fichier(rapport());
    }
  }

  // A link the player made to a game folder elsewhere keeps working.
  fs::remove_all(dossier);
  fs::create_directories(dossier / "jeu");
  fs::create_directories(racine / "ailleurs");
  // A directory link made before the run. The installer must write through it and must not replace
  // it.
  fs::create_directory_symlink(racine / "ailleurs", dossier / "jeu/donnees");
  ASSERT_EQ(vornal("--essai-installation '" + dossier.string() + "'"), 0);
  EXPECT_TRUE(fs::is_symlink(dossier / "jeu/donnees"));
  // carte.bin is found in the link's target, which proves the file went through the link.
  EXPECT_EQ(test::lire_fichier(racine / "ailleurs/carte.bin"),
            test::lire_fichier(racine / "source/jeu/donnees/carte.bin"));
}

// Killed while many small files arrive beside a slow one: every file that
// was complete when it died is kept, recorded or re-hashed, never fetched
// again.
TEST_F(EssaiInstallation, tue_pendant_l_installation_rien_de_complet_n_est_refait) {
  const fs::path source = racine / "source_nombreux";
  std::map<std::string, std::string> contenus;
  // 400 small files spread over 20 subfolders. The sizes run from 200 to 599 bytes and each has
  // its own seed, so no two objects share a hash.
  for (int i = 0; i < 400; ++i) {
    const std::string chemin =
        "jeu/donnees/" + std::to_string(i % 20) + "/objet" + std::to_string(i) + ".bin";
    contenus[chemin] = test::octets_aleatoires(200 + i, static_cast<unsigned>(i + 10));
  }
  contenus["jeu/lent.pak"] = test::octets_aleatoires(1'000'000, 3);
  for (const auto& [chemin, contenu] : contenus) test::ecrire_fichier(source / chemin, contenu);
  const fs::path depot_nombreux = racine / "depot_nombreux";
  ASSERT_EQ(executer(std::string(VORNAL_BINAIRES) + "/vornal-publier publier '" + source.string() +
                     "' '" + depot_nombreux.string() + "' --cle '" +
                     test::dossier_sources_tests().string() + "/cles/cle_test.secrete' --build 4"),
            0);
  const std::string lent = sha256_hex(contenus["jeu/lent.pak"]);
  // The slow file is served in 1024-byte pieces with a 0.05 s pause between them: about 977
  // pieces, so close to 49 s. That keeps it under way while the small files finish.
  serveur_.emplace(depot_nombreux,
                   std::vector<nlohmann::json>{
                       {{"type", "lent"}, {"objet", lent}, {"morceau", 1024}, {"pause", 0.05}}});
  definir_env("VORNAL_ADRESSE", serveur_->adresse());

  auto essai = demarrer_essai();
  ASSERT_TRUE(essai) << essai.error().texte;
  // Killed once the record holds some of the small files.
  while (essai->termine() == false && lire_etat_local(dossier).fichiers.size() < 100)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(essai->termine(), false) << "the slow file must still be under way";
  ASSERT_TRUE(essai->terminer());

  std::vector<std::string> complets;
  // A file counts as complete only when its size and then its bytes both match. The error_code
  // keeps a missing file from throwing.
  for (const auto& [chemin, contenu] : contenus) {
    std::error_code ec;
    if (fs::file_size(dossier / chemin, ec) == contenu.size() && !ec &&
        test::lire_fichier(dossier / chemin) == contenu)
      complets.push_back(chemin);
  }
  EXPECT_GE(complets.size(), 100u);
  // An empty list removes the slowdown, so the second run can finish.
  serveur_->pannes({});
  ASSERT_EQ(vornal("--essai-installation '" + dossier.string() + "'"), 0)
      << lignes(rapport()).back();
  // Each file complete at the kill was fetched once in all, by the first run.
  for (const std::string& chemin : complets)
    EXPECT_EQ(serveur_->requetes_objet(sha256_hex(contenus[chemin])).size(), 1u) << chemin;
  for (const auto& [chemin, contenu] : contenus)
    EXPECT_TRUE(test::lire_fichier(dossier / chemin) == contenu) << chemin;
}

// The game folder on another disk, the program killed while it copies a
// finished download there: nothing complete is lost, the next run fetches
// nothing again and leaves no copy behind.
TEST_F(EssaiInstallation, tue_pendant_la_copie_vers_un_autre_disque) {
  const fs::path source = racine / "source_gros";
  // 160 << 20 bytes, that is 167 772 160, large enough for the copy to the other disk to still be
  // running when it is seen.
  test::ecrire_fichier(source / "jeu/gros.pak", test::octets_aleatoires(std::size_t{160} << 20, 7));
  test::ecrire_fichier(source / "jeu/petit.txt", "petit\n");
  const fs::path depot_gros = racine / "depot_gros";
  ASSERT_EQ(executer(std::string(VORNAL_BINAIRES) + "/vornal-publier publier '" + source.string() +
                     "' '" + depot_gros.string() + "' --cle '" +
                     test::dossier_sources_tests().string() + "/cles/cle_test.secrete' --build 4"),
            0);
  serveur_.emplace(depot_gros);
  definir_env("VORNAL_ADRESSE", serveur_->adresse());
  // A 1 GiB tmpfs mounted at the game folder puts jeu on another file system than lanceur. Where
  // mounting is not allowed, the test is skipped.
  auto volume = test::Montage::tmpfs(dossier / "jeu", std::uint64_t{1} << 30);
  if (!volume)
    GTEST_SKIP() << "pas de second systeme de fichiers monte ici (" << volume.error().texte << ")";
  const fs::path copie = dossier / "jeu/.gros.pak.vornal-copie";

  auto essai = demarrer_essai();
  ASSERT_TRUE(essai) << essai.error().texte;
  // Killed as soon as the copy has begun.
  bool vue = false;
  while (!vue && essai->termine() == false) vue = fs::exists(copie);
  ASSERT_TRUE(vue) << "the copy was never seen";
  ASSERT_TRUE(essai->terminer());
  // A gros.pak left by the kill must be whole, never a partial copy.
  if (fs::exists(dossier / "jeu/gros.pak")) {
    EXPECT_EQ(test::lire_fichier(dossier / "jeu/gros.pak"),
              test::lire_fichier(source / "jeu/gros.pak"));
  }

  // The object's file name in the depot is the name the server counts requests under. It is found
  // by its 160 MiB size.
  const auto sha = [&] {
    for (const auto& objet : fs::directory_iterator(depot_gros / "fichiers"))
      if (fs::file_size(objet.path()) == std::uintmax_t{160} << 20)
        return objet.path().filename().string();
    return std::string();
  }();
  ASSERT_EQ(serveur_->requetes_objet(sha).size(), 1u);
  ASSERT_EQ(vornal("--essai-installation '" + dossier.string() + "'"), 0)
      << lignes(rapport()).back();
  // The finished download survived the kill and was copied on this run rather than fetched again.
  EXPECT_EQ(serveur_->requetes_objet(sha).size(), 1u) << "the complete download was kept";
  EXPECT_EQ(test::lire_fichier(dossier / "jeu/gros.pak"),
            test::lire_fichier(source / "jeu/gros.pak"));
  EXPECT_FALSE(fs::exists(copie));
  EXPECT_FALSE(fs::exists(dossier / "lanceur/telechargements"));
  // And the run after it neither fetches nor re-hashes.
  const auto avant = lignes(rapport()).size();
  ASSERT_EQ(vornal("--essai-installation '" + dossier.string() + "'"), 0);
  // Exactly a start line and a result, so this run neither fetched nor re-hashed anything.
  EXPECT_EQ(lignes(rapport()).size(), avant + 2);
  EXPECT_EQ(serveur_->requetes_objet(sha).size(), 1u);
}

using EssaiProgression = test::BacASable;

TEST_F(EssaiProgression, deux_secondes_ou_phase_complete) {
  const fs::path fichier = racine / "essai.txt";
  RapportEssai rapport;
  rapport.fichier = fichier;
  rapport.derniere_ligne = std::chrono::steady_clock::now();
  // A line is written only when two seconds have passed since the last one, or when a phase is
  // complete with a total above zero. Here 10 of 100 comes too soon.
  essai_progression(rapport, {"telechargement", 10, 100, 0.0, 0, 2});  // too soon
  essai_progression(rapport, {"telechargement", 0, 0, 0.0, 0, 0});     // total 0: only by time
  // Complete, so it is written at once. 1 234 567 bytes per second shows as 1.2 Mo/s.
  essai_progression(rapport, {"telechargement", 100, 100, 1'234'567.0, 2, 2});
  rapport.derniere_ligne = std::chrono::steady_clock::now() - std::chrono::seconds(3);
  // Three seconds since the last line, so it is written even though it is incomplete. 49 999 bytes
  // per second rounds to 0.0.
  essai_progression(rapport, {"verification", 5, 100, 49'999.0, 0, 1});
  rapport.derniere_ligne =
      std::chrono::steady_clock::now() + std::chrono::seconds(3);  // clock behind
  // A last line dated in the future gives a negative elapsed time, which never reaches two
  // seconds, so nothing is written.
  essai_progression(rapport, {"verification", 6, 100, 0.0, 0, 1});
  EXPECT_EQ(lignes(fichier),
            (std::vector<std::string>{"telechargement 100/100 octets, 2/2 fichiers, 1.2 Mo/s",
                                      "verification 5/100 octets, 0/1 fichiers, 0.0 Mo/s"}));
}

TEST(Decimales, arrondi_au_plus_proche_egalite_au_pair) {
  // Ties go to the even digit: 2.5 gives 2 and 3.5 gives 4.
  EXPECT_EQ(decimales(2.5, 0), "2");
  EXPECT_EQ(decimales(3.5, 0), "4");
  EXPECT_EQ(decimales(0.4, 0), "0");
  EXPECT_EQ(decimales(1.234567, 1), "1.2");
  EXPECT_EQ(decimales(0.0, 1), "0.0");
}

TEST(LigneCommande, option_reparer_exacte_partout) {
  EXPECT_TRUE(option_reparer({"vornal", "--essai-installation", "F", "--reparer"}));
  EXPECT_TRUE(option_reparer({"--reparer"}));
  // Only the exact text counts: case, a value after "=" or a leading space all fail.
  EXPECT_FALSE(option_reparer({"vornal", "--REPARER", "--reparer=1", " --reparer"}));
  EXPECT_FALSE(option_reparer({}));
}

TEST(LigneCommande, le_mode_essai_veut_l_option_en_premier_et_un_dossier) {
  EXPECT_EQ(essai_demande({"vornal"}), std::nullopt);
  EXPECT_EQ(essai_demande({"vornal", "--essai-installation"}), std::nullopt);
  // The switch must be entry 1 and a folder must follow as entry 2. "--reparer" first disables the
  // mode.
  EXPECT_EQ(essai_demande({"vornal", "--reparer", "--essai-installation", "/tmp/x"}), std::nullopt);
  EXPECT_EQ(essai_demande({"vornal", "--Essai-installation", "/tmp/x"}), std::nullopt);
}

TEST_F(EssaiInstallation, le_dossier_est_l_entree_2_meme_si_c_est_reparer) {
  // Entry 2 is the folder: "--reparer" is then both the folder and the switch.
  EXPECT_EQ(vornal("--essai-installation --reparer '" + dossier.string() + "'"), 1);
  // The relative folder "--reparer" is refused, and its report lands under racine because the
  // program runs from there.
  const auto l = lignes(racine / "--reparer/lanceur/essai.txt");
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[1], "ECHEC " + valider_dossier("--reparer").error().texte);
  // Nothing was created in the folder named after it.
  EXPECT_FALSE(fs::exists(dossier));
}

TEST_F(EssaiInstallation, sans_arguments_d_essai_le_demarrage_est_celui_de_la_fenetre) {
  // Without a display the window cannot open: the windowed start's 101.
  definir_env("DISPLAY", std::nullopt);
  definir_env("WAYLAND_DISPLAY", std::nullopt);
  // 101 comes from the windowed start failing with no display. The lone switch without a folder
  // takes that same path.
  EXPECT_EQ(vornal(""), 101);
  EXPECT_EQ(vornal("--essai-installation"), 101);
  // The windowed start writes no report anywhere.
  EXPECT_FALSE(fs::exists(racine / "lanceur"));
  EXPECT_FALSE(fs::exists(dossier / "lanceur"));
}

}  // namespace
}  // namespace vornal
