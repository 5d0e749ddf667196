/*
 * Exercises Processus::demarrer and the handle it returns by starting real children in the sandbox
 * root that BacASable provides. Each child is either a shell script or the etat_processus program,
 * and the test checks what that child reports about itself. Children write their results to files
 * and make them appear only once complete: etat_processus renames a temporary into place, and
 * scripts touch a ".ok" marker. The tests therefore poll with attendre_que before reading.
 * Demarrage runs each start-up test twice, once with the last start option false ("libre") and
 * once true ("lie"). The other tests cover termine, terminer, attendre, dropping the handle, and
 * rendre_executable.
 */
#include "plateforme/processus.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "outils/bac_a_sable.hpp"
#include "outils/jeu_de_test.hpp"

namespace vornal::plateforme {
namespace {

namespace fs = std::filesystem;
using test::attendre_que;
using test::lire_fichier;
using test::processus_vivant;

class ProcessusTest : public test::BacASable {
 protected:
  // sh running `script` in the sandbox root.
  Resultat<Processus> shell(const std::string& script, bool flux_nuls = true) {
    // The brace list fills the start options in order: program, arguments, working folder,
    // variables to add or replace, variables to remove, and whether the standard streams go to
    // /dev/null. The last option, used by Demarrage, is not given here.
    return Processus::demarrer({"/bin/sh", {"-c", script}, racine, {}, {}, flux_nuls});
  }
  // The identifier a script wrote in `nom`, once it is there.
  int pid_ecrit(const char* nom) {
    // The script touches nom.ok only after its echo into nom is done, so stoi never reads a
    // half-written file. If the wait runs out, the EXPECT fails but the read still happens.
    EXPECT_TRUE(attendre_que([&] { return fs::exists(racine / (std::string(nom) + ".ok")); }));
    return std::stoi(lire_fichier(racine / nom));
  }
};

// Where a descriptor leads, as the system shows it.
std::string lien(const fs::path& chemin) {
  std::error_code erreur;
  // With the error_code overload, a descriptor that cannot be read gives an empty path instead of
  // throwing, so comparisons then see "".
  return fs::read_symlink(chemin, erreur).string();
}

// What tests/programmes/etat_processus wrote of itself, once it has.
struct EtatEnfant {
  std::map<std::string, std::string> descripteurs;  // number -> target
  std::string variables;                            // NAME=VALUE, one a line
  std::string processus, groupe, dossier;
};

// Returns nullopt if the file never appears within attendre_que's wait. Because etat_processus
// renames a finished temporary into place, a file that exists is already whole.
std::optional<EtatEnfant> etat_ecrit(const fs::path& fichier) {
  if (!attendre_que([&] { return fs::exists(fichier); })) return std::nullopt;
  EtatEnfant etat;
  std::istringstream lignes(lire_fichier(fichier));
  // Each line splits into its first word and the rest, with leading blanks skipped by ws. For
  // example, "descripteur 1 /dev/null" gives sorte "descripteur" and reste "1 /dev/null". Kinds
  // not listed below are ignored.
  for (std::string sorte, reste; lignes >> sorte && std::getline(lignes >> std::ws, reste);) {
    if (sorte == "descripteur") {
      // For "1 /dev/null" the key becomes "1" and the target "/dev/null". A number with nothing
      // after it maps to "".
      const auto espace = reste.find(' ');
      etat.descripteurs[reste.substr(0, espace)] =
          espace == std::string::npos ? "" : reste.substr(espace + 1);
    } else if (sorte == "variable") {
      etat.variables += reste + "\n";
    } else if (sorte == "processus") {
      etat.processus = reste;
    } else if (sorte == "groupe") {
      etat.groupe = reste;
    } else if (sorte == "dossier") {
      etat.dossier = reste;
    }
  }
  return etat;
}

// Both ways of starting a child (posix_spawn, or a fork from a thread of its
// own for a child bound to the launcher) give it the same start.
class Demarrage : public ProcessusTest, public ::testing::WithParamInterface<bool> {};
// The name generator makes the parameter suffix "libre" for false and "lie" for true.
INSTANTIATE_TEST_SUITE_P(Processus, Demarrage, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "lie" : "libre"; });

TEST_P(Demarrage, dans_son_dossier_son_groupe_et_l_environnement_demande) {
  // One variable is inherited unchanged, one is named in the removal list, and one is overridden
  // by the added list, so all three paths through the environment are checked.
  definir_env("VORNAL_HERITEE", "oui");
  definir_env("VORNAL_RETIREE", "non");
  definir_env("VORNAL_REMPLACEE", "ancienne");
  // A descriptor of ours without close-on-exec must not reach the child.
  constexpr int fuite = 77;
  // dup2 never sets close-on-exec on the new descriptor, so 77 stays open in this process across
  // exec. The exact descriptor map checked below would show it if the child received it.
  ASSERT_EQ(::dup2(STDIN_FILENO, fuite), fuite);
  const fs::path ici = racine / "ici";
  fs::create_directories(ici);
  // The child's program writes down what it was given, as it sees it.
  auto p = Processus::demarrer({VORNAL_ETAT_PROCESSUS,
                                {(racine / "etat").string()},
                                ici,
                                {{"VORNAL_AJOUTEE", "é = 1"}, {"VORNAL_REMPLACEE", "nouvelle"}},
                                {"VORNAL_RETIREE"},
                                true,
                                GetParam()});
  ::close(fuite);
  ASSERT_TRUE(p) << p.error().texte;
  const auto etat = etat_ecrit(racine / "etat");
  ASSERT_TRUE(etat);

  EXPECT_EQ(etat->dossier, ici.string());
  // A leading newline lets each find match a whole NAME=VALUE line, the first one included,
  // without also matching the tail of a longer name.
  const std::string env = "\n" + etat->variables;
  EXPECT_NE(env.find("\nVORNAL_HERITEE=oui\n"), std::string::npos);
  EXPECT_NE(env.find("\nVORNAL_AJOUTEE=é = 1\n"), std::string::npos);
  EXPECT_NE(env.find("\nVORNAL_REMPLACEE=nouvelle\n"), std::string::npos);
  EXPECT_EQ(env.find("ancienne"), std::string::npos);
  EXPECT_EQ(env.find("VORNAL_RETIREE"), std::string::npos);
  // Only 0, 1 and 2 may appear, since etat_processus leaves out only its own directory descriptor.
  // Any other inherited descriptor, such as 77, would make the maps differ.
  EXPECT_EQ(etat->descripteurs, (std::map<std::string, std::string>{
                                    {"0", "/dev/null"}, {"1", "/dev/null"}, {"2", "/dev/null"}}));
  EXPECT_EQ(etat->processus, std::to_string(p->identifiant()));
  // The child's group id equals its own pid, so it leads a group of its own.
  EXPECT_EQ(etat->groupe, std::to_string(p->identifiant()));
  EXPECT_TRUE(p->terminer());
}

TEST_P(Demarrage, sans_flux_nuls_le_processus_garde_les_notres) {
  auto p = Processus::demarrer(
      {VORNAL_ETAT_PROCESSUS, {(racine / "etat").string()}, racine, {}, {}, false, GetParam()});
  ASSERT_TRUE(p);
  const auto etat = etat_ecrit(racine / "etat");
  ASSERT_TRUE(etat);
  for (const std::string fd : {"0", "1", "2"}) {
    ASSERT_TRUE(etat->descripteurs.contains(fd)) << fd;
    // Without null streams, each of the child's 0–2 must lead where this test process's own
    // descriptor of the same number leads.
    EXPECT_EQ(etat->descripteurs.at(fd), lien("/proc/self/fd/" + fd)) << fd;
  }
}

TEST_P(Demarrage, impossible_donne_le_texte_du_systeme) {
  test::ecrire_fichier(racine / "texte", "pas un programme\n");
  fs::permissions(racine / "texte", fs::perms(0755));
  struct Cas {
    fs::path programme;
    fs::path dossier;
    std::string texte;
  };
  // The three cases are a missing program, an executable text file with no interpreter line, and a
  // missing working folder. Each expects the system message followed by "(os error N)".
  for (const Cas& c :
       {Cas{racine / "absent", racine, "No such file or directory (os error 2)"},
        Cas{racine / "texte", racine, "Exec format error (os error 8)"},
        Cas{"/bin/sh", racine / "absent", "No such file or directory (os error 2)"}}) {
    auto p = Processus::demarrer({c.programme, {}, c.dossier, {}, {}, true, GetParam()});
    ASSERT_FALSE(p) << c.programme;
    EXPECT_EQ(p.error().texte, c.texte) << c.programme;
  }
}

TEST_F(ProcessusTest, terminer_arrete_aussi_les_enfants_du_processus) {
  // The shell records the pid of its background sleep and then waits, so the leader stays alive
  // while the sleep runs beside it.
  auto p = shell("sleep 1000 & echo $! > enfant; touch enfant.ok; wait");
  ASSERT_TRUE(p);
  const int enfant = pid_ecrit("enfant");
  EXPECT_EQ(p->termine(), false);
  EXPECT_TRUE(p->terminer());
  EXPECT_EQ(p->termine(), true);
  EXPECT_FALSE(processus_vivant(p->identifiant()));
  // The sleep is polled rather than checked once, since its end can come after terminer returns.
  EXPECT_TRUE(attendre_que([&] { return !processus_vivant(enfant); }));
}

TEST_F(ProcessusTest, un_processus_fini_garde_son_groupe_jusqu_a_terminer) {
  // The leader exits at once; its child stays in the group.
  auto p = shell("sleep 1000 & echo $! > enfant; touch enfant.ok");
  ASSERT_TRUE(p);
  const int enfant = pid_ecrit("enfant");
  // The leader has exited but the sleep is still alive. terminer, called afterwards, must still
  // reach it.
  ASSERT_TRUE(attendre_que([&] { return p->termine() == true; }));
  EXPECT_TRUE(processus_vivant(enfant));
  EXPECT_TRUE(p->terminer());
  EXPECT_TRUE(attendre_que([&] { return !processus_vivant(enfant); }));
}

TEST_F(ProcessusTest, la_poignee_qui_disparait_ne_laisse_aucun_processus) {
  int pid = 0;
  int enfant = 0;
  {
    auto p = shell("sleep 1000 & echo $! > enfant; touch enfant.ok; wait");
    ASSERT_TRUE(p);
    pid = p->identifiant();
    enfant = pid_ecrit("enfant");
    // Moving keeps the identifier. When the brace closes, both the moved-from and the moved-to
    // handle are destroyed, and afterwards neither the shell nor its sleep may be alive.
    Processus deplace = std::move(*p);
    EXPECT_EQ(deplace.identifiant(), pid);
  }
  EXPECT_FALSE(processus_vivant(pid));
  EXPECT_TRUE(attendre_que([&] { return !processus_vivant(enfant); }));
}

TEST_F(ProcessusTest, attendre_rend_la_main_a_la_fin_du_processus) {
  // The exit code 7 is not checked; only the return of attendre and the state that follows it are.
  auto p = shell("exit 7");
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->attendre());
  EXPECT_EQ(p->termine(), true);
  EXPECT_TRUE(p->terminer());  // nothing left to stop
}

TEST_F(ProcessusTest, rendre_executable_ajoute_le_droit_du_proprietaire_sans_changer_la_date) {
  const fs::path programme = racine / "programme";
  test::ecrire_fichier(programme, "#!/bin/sh\n");
  // replace sets exactly 0640. Adding the owner's execute bit gives 0640 | 0100 = 0740, with the
  // group and other bits unchanged.
  fs::permissions(programme, fs::perms(0640), fs::perm_options::replace);
  // Dating the file 48 hours back makes any touch by rendre_executable show as a clearly different
  // time.
  const auto date = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(programme, date);
  rendre_executable(programme);
  EXPECT_EQ(fs::status(programme).permissions(), fs::perms(0740));
  EXPECT_EQ(fs::last_write_time(programme), date);
  rendre_executable(racine / "absent");  // nothing to do, nothing thrown
}

}  // namespace
}  // namespace vornal::plateforme
