#include "maj/installation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include "maj/empreinte.hpp"
#include "maj/partiels.hpp"
#include "outils/bac_a_sable.hpp"
#include "outils/depot.hpp"
#include "outils/montages.hpp"
#include "outils/serveur_maj.hpp"
#include "outils/volume_exfat.hpp"
#include "plateforme/fichiers.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr std::uint64_t marge = 314'572'800;

Manifeste manifeste(std::uint32_t build, std::vector<Fichier> fichiers = {}) {
  Manifeste m;
  m.format = 1;
  m.build = build;
  m.fichiers = std::move(fichiers);
  return m;
}

class InstallerFichiers : public test::BacASable {
 protected:
  void SetUp() override {
    BacASable::SetUp();
    depot = racine / "depot";
    dossier = racine / "Vornal";
    parametres.attentes = {10ms, 10ms, 10ms};
    parametres.sans_donnees = 2s;
    parametres.intervalle_progression = 5ms;
  }

  // An object in the depot listed under this path.
  Fichier publier(const std::string& chemin, std::size_t taille, unsigned graine) {
    const auto objet = test::ajouter_objet(depot, test::octets_aleatoires(taille, graine));
    contenus[chemin] = objet.contenu;
    return Fichier{chemin, objet.taille, objet.sha256};
  }

  test::ServeurMaj& serveur(const std::vector<json>& pannes = {}) {
    serveur_.emplace(depot, pannes);
    definir_env("VORNAL_ADRESSE", serveur_->adresse());
    return *serveur_;
  }

  Resultat<EtatLocal> installer(const Manifeste& m, bool reparer = false) {
    annulation = false;
    return installer_fichiers(
        dossier, m, annulation, reparer,
        [this](Progression p) {
          std::lock_guard verrou(mutex);
          rapports.push_back(std::move(p));
        },
        parametres);
  }

  std::vector<Progression> phase(const std::string& nom) {
    std::lock_guard verrou(mutex);
    std::vector<Progression> resultat;
    for (const auto& p : rapports)
      if (p.phase == nom) resultat.push_back(p);
    return resultat;
  }

  // Build 60 then 61, whose paths differ from 60's only in letter case.
  void renommage_de_casse(bool casse_ignoree);

  // Build 1 over which build 2 stopped after placing some of its files.
  void mise_a_jour_coupee();

  // The error of a file whose place a folder of the player's takes.
  std::string dossier_du_joueur(const std::string& chemin) {
    return chemin + " : le dossier " + (dossier / chemin).string() +
           " est a la place d'un fichier du jeu et contient des fichiers que le lanceur n'a pas "
           "places : il n'y touche pas, deplace-les pour continuer";
  }

  std::string journal() { return test::lire_fichier(config / "Vornal" / "journal.txt"); }

  std::size_t requetes_objets() {
    std::size_t n = 0;
    for (const auto& r : serveur_->requetes())
      if (r["chemin"].get<std::string>().starts_with("/fichiers/")) ++n;
    return n;
  }

  void attendre_installe(const Manifeste& m) {
    for (const auto& f : m.fichiers)
      EXPECT_TRUE(test::lire_fichier(dossier / f.chemin) == contenus[f.chemin]) << f.chemin;
  }

  fs::path depot;
  fs::path dossier;
  std::map<std::string, std::string> contenus;
  ParametresMaj parametres;
  std::atomic<bool> annulation{false};
  std::mutex mutex;
  std::vector<Progression> rapports;
  std::optional<test::ServeurMaj> serveur_;
};

TEST_F(InstallerFichiers, premiere_installation_puis_rien_a_faire) {
  Manifeste m = manifeste(5);
  m.patch = "1.0";
  m.fichiers = {publier("jeu/client", 20'000, 1), publier("jeu/data/gros.pak", 900'000, 2),
                publier("serveur/main.py", 3'000, 3), publier("jeu/vide.txt", 0, 4)};
  serveur();
  fs::create_directories(dossier / "lanceur");

  const auto etat = installer(m);
  ASSERT_TRUE(etat.has_value()) << etat.error().texte;
  attendre_installe(m);
  EXPECT_EQ(etat->build, 5u);
  EXPECT_EQ(etat->patch, "1.0");
  EXPECT_EQ(etat->chemins, (std::vector<std::string>{"jeu/client", "jeu/data/gros.pak",
                                                     "serveur/main.py", "jeu/vide.txt"}));
  EXPECT_EQ(etat->fichiers.size(), 4u);
  EXPECT_EQ(etat->fichiers.at("jeu/client"),
            (Indexe{20'000, modif_fichier(dossier / "jeu/client"), m.fichiers[0].sha256.texte()}));
  EXPECT_EQ(lire_etat_local(dossier), *etat);
  EXPECT_FALSE(fs::exists(dossier / "lanceur/telechargements"));
  EXPECT_TRUE(phase("verification").empty());
  const auto telechargement = phase("telechargement");
  ASSERT_FALSE(telechargement.empty());
  EXPECT_EQ(telechargement.back(),
            (Progression{"telechargement", 923'000, 923'000, telechargement.back().vitesse, 4, 4}));
  EXPECT_NE(journal().find("telechargement de 4 fichiers (923000 octets)"), std::string::npos);
  EXPECT_NE(journal().find("version 5 installee dans " + dossier.string()), std::string::npos);

  // Everything proven by the record: nothing read, fetched or reported.
  rapports.clear();
  const auto encore = installer(m);
  ASSERT_TRUE(encore.has_value()) << encore.error().texte;
  EXPECT_TRUE(rapports.empty());
  EXPECT_EQ(requetes_objets(), 4u - 1u);  // the empty object never needed a request
  const std::string j = journal();
  EXPECT_EQ(j.find("telechargement de"), j.rfind("telechargement de"));
  EXPECT_NE(j.find("version 5 installee"), j.rfind("version 5 installee"));
}

TEST_F(InstallerFichiers, le_releve_n_est_recrit_que_s_il_change) {
  const Manifeste m = manifeste(5, {publier("jeu/a", 3000, 1), publier("jeu/b", 4000, 2)});
  serveur();
  ASSERT_TRUE(installer(m).has_value());
  const fs::path releve = dossier / "lanceur" / "etat.json";
  // A second name keeps the old file alive, so a rewrite cannot get its inode back.
  const fs::path temoin = racine / "etat.temoin";
  Manifeste autre_patch = m;
  autre_patch.patch = "1.1";
  const Manifeste sans_b = manifeste(5, {m.fichiers[0]});
  const auto toucher = [&] {
    fs::last_write_time(dossier / "jeu/a",
                        fs::last_write_time(dossier / "jeu/a") + std::chrono::seconds(3));
  };
  struct Cas {
    const char* nom;
    const Manifeste& manifeste;
    std::function<void()> avant;
    bool recrit;
  };
  const std::vector<Cas> cas{
      {"a jour", m, {}, false},
      {"fichier touche", m, toucher, true},
      {"autre patch", autre_patch, {}, true},
      {"encore a jour", autre_patch, {}, false},
      {"fichier retire", sans_b, {}, true},
  };
  for (const Cas& c : cas) {
    if (c.avant) c.avant();
    fs::remove(temoin);
    fs::create_hard_link(releve, temoin);
    const auto etat = installer(c.manifeste);
    ASSERT_TRUE(etat.has_value()) << c.nom << " : " << etat.error().texte;
    EXPECT_EQ(!fs::equivalent(releve, temoin), c.recrit) << c.nom;
    EXPECT_EQ(lire_etat_local(dossier), *etat) << c.nom;
  }
}

// Bytes this process has handed to write() so far.
std::uint64_t octets_ecrits() {
  std::ifstream io("/proc/self/io");
  std::string cle;
  std::uint64_t valeur = 0;
  while (io >> cle >> valeur)
    if (cle == "wchar:") return valeur;
  return 0;
}

TEST_F(InstallerFichiers, beaucoup_de_petits_fichiers_ne_recrivent_pas_le_releve_sans_fin) {
  Manifeste m = manifeste(2);
  std::uint64_t jeu = 0;
  for (int i = 0; i < 600; ++i) {
    m.fichiers.push_back(
        publier("jeu/donnees/" + std::to_string(i % 30) + "/objet" + std::to_string(i), 40 + i % 50,
                static_cast<unsigned>(i + 1)));
    jeu += m.fichiers.back().taille;
  }
  serveur();
  // No gap in time: only the spacing by cost may keep the record from being
  // rewritten after every file.
  parametres.intervalle_etat = 0ms;
  const std::uint64_t avant = octets_ecrits();
  const auto etat = installer(m);
  const std::uint64_t ecrits = octets_ecrits() - avant;
  ASSERT_TRUE(etat.has_value()) << etat.error().texte;
  EXPECT_EQ(lire_etat_local(dossier), *etat);
  EXPECT_FALSE(fs::exists(dossier / "lanceur" / "etat.ajouts"));
  const std::uint64_t final = fs::file_size(dossier / "lanceur" / "etat.json");
  // Besides the game's own bytes and a few lines of log: the lines added as
  // files were done, and the record written whole once at the end.
  EXPECT_LT(ecrits - jeu, 3 * final)
      << ecrits - jeu << " octets ecrits pour un releve de " << final;
}

TEST_F(InstallerFichiers, les_plus_gros_d_abord) {
  Manifeste m = manifeste(1);
  m.fichiers = {publier("jeu/a", 10, 1), publier("jeu/b", 3000, 2), publier("jeu/c", 10, 3),
                publier("jeu/d", 200, 4)};
  serveur();
  parametres.transferts_max = 1;
  ASSERT_TRUE(installer(m).has_value());
  std::vector<std::string> ordre;
  for (const auto& r : serveur_->requetes()) ordre.push_back(r["chemin"]);
  EXPECT_EQ(ordre, (std::vector<std::string>{"/fichiers/" + m.fichiers[1].sha256.texte(),
                                             "/fichiers/" + m.fichiers[3].sha256.texte(),
                                             "/fichiers/" + m.fichiers[0].sha256.texte(),
                                             "/fichiers/" + m.fichiers[2].sha256.texte()}));
}

TEST_F(InstallerFichiers, reparer_une_installation_intacte_ne_fait_que_verifier) {
  Manifeste m = manifeste(2);
  m.fichiers = {publier("jeu/a", 5000, 1), publier("jeu/b", 7000, 2)};
  serveur();
  ASSERT_TRUE(installer(m).has_value());
  const std::size_t avant = requetes_objets();
  rapports.clear();
  const auto etat = installer(m, true);
  ASSERT_TRUE(etat.has_value()) << etat.error().texte;
  EXPECT_EQ(requetes_objets(), avant);
  EXPECT_TRUE(phase("telechargement").empty());
  const auto verification = phase("verification");
  ASSERT_FALSE(verification.empty());
  EXPECT_EQ(verification.back(),
            (Progression{"verification", 12'000, 12'000, verification.back().vitesse, 2, 2}));

  // A damaged file of the right size is found and fetched again.
  test::ecrire_fichier(dossier / "jeu/a", std::string(5000, 'z'));
  ASSERT_TRUE(installer(m, true).has_value());
  attendre_installe(m);
  EXPECT_EQ(requetes_objets(), avant + 1);
}

TEST_F(InstallerFichiers, ce_que_la_verification_prouve_survit_a_un_telechargement_qui_echoue) {
  Manifeste m = manifeste(2);
  m.fichiers = {publier("jeu/a", 5000, 1), publier("jeu/b", 7000, 2)};
  serveur();
  ASSERT_TRUE(installer(m).has_value());
  // The record lost: both files are hashed again; the new one cannot come.
  ecrire_etat_local(dossier, EtatLocal{}).value();
  m.fichiers.push_back(publier("jeu/manquant", 800, 3));
  fs::remove(depot / "fichiers" / m.fichiers[2].sha256.texte());
  parametres.intervalle_etat = std::chrono::hours(1);
  const auto echec = installer(m);
  ASSERT_FALSE(echec.has_value());
  EXPECT_EQ(echec.error().texte, "jeu/manquant : telechargement : erreur 404 Not Found");
  ASSERT_FALSE(phase("verification").empty());

  rapports.clear();
  EXPECT_FALSE(installer(m).has_value());
  EXPECT_TRUE(phase("verification").empty()) << "hashed again";
}

TEST_F(InstallerFichiers, la_vitesse_d_une_reprise_ne_compte_que_les_octets_recus) {
  // Two partial files of 2 MB, each 50 kB short, fetched one after the other:
  // the second is found while the speed is long under way.
  const std::vector<Fichier> fichiers = {publier("jeu/a", 2'050'000, 1),
                                         publier("jeu/b", 2'050'000, 2)};
  serveur({json{{"type", "lent"}, {"morceau", 4096}, {"pause", 0.05}}});
  parametres.transferts_max = 1;
  for (std::size_t n = 0; n < fichiers.size(); ++n)
    test::ecrire_fichier(chemin_partiel(dossier / "lanceur/telechargements", fichiers[n].sha256, n),
                         contenus[fichiers[n].chemin].substr(0, 2'000'000));
  ASSERT_TRUE(installer(manifeste(1, fichiers)).has_value());
  const auto telechargement = phase("telechargement");
  ASSERT_FALSE(telechargement.empty());
  EXPECT_EQ(telechargement.back().fait, 4'100'000u);
  double vitesse = 0;
  for (const Progression& p : telechargement) vitesse = std::max(vitesse, p.vitesse);
  // Samples are at least 0.5 s apart: the 100 kB received cannot make more.
  EXPECT_GT(vitesse, 0.0);
  EXPECT_LE(vitesse, 100'000 / 0.5);
}

// An edge that cuts every connection after 150 kB: the files download side by
// side and each attempt brings bytes, so the install ends in one run.
TEST_F(InstallerFichiers, une_coupure_tous_les_150_ko_n_empeche_pas_l_installation) {
  const std::vector<Fichier> fichiers = {
      publier("jeu/a", 1'000'000, 1), publier("jeu/b", 700'000, 2), publier("jeu/c", 200'000, 3)};
  serveur({json{{"type", "couper"}, {"apres", 150'000}}});
  const auto installe = installer(manifeste(1, fichiers));
  ASSERT_TRUE(installe.has_value()) << installe.error().texte;
  for (const Fichier& f : fichiers)
    EXPECT_EQ(test::lire_fichier(dossier / f.chemin), contenus[f.chemin]) << f.chemin;
  const auto telechargement = phase("telechargement");
  ASSERT_FALSE(telechargement.empty());
  EXPECT_EQ(telechargement.back().fait, 1'900'000u);
}

TEST_F(InstallerFichiers, espace_libre_juste_suffisant_ou_un_octet_court) {
  Manifeste m = manifeste(3);
  m.fichiers = {publier("jeu/a", 1000, 1)};
  serveur();
  fs::path demande;
  std::uint64_t libre = 1000 + marge - 1;
  parametres.espace_libre = [&](const fs::path& p) -> std::optional<std::uint64_t> {
    demande = p;
    return libre;
  };
  // The folder does not exist yet: the check asks its nearest existing parent.
  const auto court = installer(m);
  ASSERT_FALSE(court.has_value());
  EXPECT_EQ(court.error().texte, "Espace disque insuffisant : il faut 0.3 Go, il reste 0.3 Go.");
  EXPECT_EQ(demande, racine);
  EXPECT_EQ(requetes_objets(), 0u);

  libre = 1000 + marge;
  ASSERT_TRUE(installer(m).has_value());
  attendre_installe(m);
}

TEST(MessageEspaceDisque, une_decimale_arrondie_au_pair) {
  EXPECT_EQ(message_espace_disque(1.3145728, 1.2),
            "Espace disque insuffisant : il faut 1.3 Go, il reste 1.2 Go.");
  EXPECT_EQ(message_espace_disque(0.25, 2.0),
            "Espace disque insuffisant : il faut 0.2 Go, il reste 2.0 Go.");
  EXPECT_EQ(message_espace_disque(0.75, 12.96),
            "Espace disque insuffisant : il faut 0.8 Go, il reste 13.0 Go.");
}

TEST_F(InstallerFichiers, annulation_puis_reprise_sans_retelecharger_les_fichiers_finis) {
  Manifeste m = manifeste(4);
  m.fichiers = {publier("jeu/petit1", 1000, 1), publier("jeu/petit2", 2000, 2),
                publier("jeu/lent", 400'000, 3)};
  serveur({json{{"type", "lent"},
                {"objet", m.fichiers[2].sha256.texte()},
                {"morceau", 4096},
                {"pause", 0.02}}});
  // The small ones are recorded, the slow one is under way: cancel.
  std::jthread annuleur([&](std::stop_token arret) {
    while (!arret.stop_requested() && lire_etat_local(dossier).fichiers.size() < 2)
      std::this_thread::sleep_for(5ms);
    while (!arret.stop_requested() && !fs::exists(dossier / "lanceur/telechargements" /
                                                  (m.fichiers[2].sha256.texte() + "_0.part")))
      std::this_thread::sleep_for(5ms);
    annulation = true;
  });
  const auto annule = installer_fichiers(
      dossier, m, annulation, false, [](Progression) {}, parametres);
  annuleur.join();
  ASSERT_FALSE(annule.has_value());
  EXPECT_EQ(annule.error().texte, "annule");
  EXPECT_TRUE(annulation.load());
  const EtatLocal apres = lire_etat_local(dossier);
  EXPECT_EQ(apres.build, 0u);  // the version is not installed yet
  EXPECT_EQ(apres.fichiers.size(), 2u);
  EXPECT_NE(journal().find("transferts annules : 1\n"), std::string::npos);
  const auto partiel =
      dossier / "lanceur/telechargements" / (m.fichiers[2].sha256.texte() + "_0.part");
  ASSERT_TRUE(fs::exists(partiel));
  const auto garde = fs::file_size(partiel);

  serveur_->pannes({});
  const auto reprise = installer(m);
  ASSERT_TRUE(reprise.has_value()) << reprise.error().texte;
  attendre_installe(m);
  EXPECT_EQ(serveur_->requetes_objet(m.fichiers[0].sha256.texte()).size(), 1u);
  EXPECT_EQ(serveur_->requetes_objet(m.fichiers[1].sha256.texte()).size(), 1u);
  const auto lent = serveur_->requetes_objet(m.fichiers[2].sha256.texte());
  ASSERT_EQ(lent.size(), 2u);
  EXPECT_EQ(lent[1]["range"], "bytes=" + std::to_string(garde) + "-");
}

TEST_F(InstallerFichiers, une_nouvelle_version_retire_le_fichier_abandonne) {
  Manifeste v1 = manifeste(1);
  v1.fichiers = {publier("jeu/garde", 100, 1), publier("jeu/ancien", 200, 2)};
  serveur();
  ASSERT_TRUE(installer(v1).has_value());
  Manifeste v2 = manifeste(2);
  v2.fichiers = {v1.fichiers[0], publier("jeu/nouveau", 300, 3)};
  const auto etat = installer(v2);
  ASSERT_TRUE(etat.has_value()) << etat.error().texte;
  attendre_installe(v2);
  EXPECT_FALSE(fs::exists(dossier / "jeu/ancien"));
  EXPECT_FALSE(etat->fichiers.contains("jeu/ancien"));
  EXPECT_EQ(etat->chemins, (std::vector<std::string>{"jeu/garde", "jeu/nouveau"}));
  EXPECT_EQ(etat->build, 2u);
}

TEST_F(InstallerFichiers, un_transfert_qui_echoue_arrete_tout_et_garde_les_autres) {
  Manifeste m = manifeste(6);
  m.fichiers = {publier("jeu/bon", 500, 1), publier("jeu/manquant", 800, 2)};
  fs::remove(depot / "fichiers" / m.fichiers[1].sha256.texte());
  serveur();
  // Written only at the phase's end: it still holds the good file.
  parametres.intervalle_etat = std::chrono::hours(1);
  fs::create_directories(dossier / "lanceur");
  ecrire_etat_local(dossier, EtatLocal{}).value();
  const auto etat = installer(m);
  ASSERT_FALSE(etat.has_value());
  EXPECT_EQ(etat.error().texte, "jeu/manquant : telechargement : erreur 404 Not Found");
  EXPECT_TRUE(annulation.load());
  EXPECT_NE(journal().find("echec jeu/manquant : telechargement : erreur 404 Not Found"),
            std::string::npos);
  EXPECT_TRUE(lire_etat_local(dossier).fichiers.contains("jeu/bon"));
  const auto fin = phase("telechargement").back();
  EXPECT_EQ(fin.fichiers_faits, 2u);
}

TEST_F(InstallerFichiers, les_annules_tiennent_en_une_ligne_apres_la_cause) {
  Manifeste m = manifeste(6, {publier("jeu/manquant", 5000, 1)});
  for (int i = 0; i < 40; ++i)
    m.fichiers.push_back(
        publier("jeu/file/" + std::to_string(i), 100, static_cast<unsigned>(i + 2)));
  fs::remove(depot / "fichiers" / m.fichiers[0].sha256.texte());
  serveur();
  // The largest goes first and alone: every other entry is cancelled.
  parametres.transferts_max = 1;
  ASSERT_FALSE(installer(m).has_value());
  const std::string j = journal();
  const auto cause = j.find("echec jeu/manquant : telechargement : erreur 404 Not Found\n");
  const auto annules = j.find("transferts annules : 40\n");
  ASSERT_NE(cause, std::string::npos) << j;
  ASSERT_NE(annules, std::string::npos) << j;
  EXPECT_LT(cause, annules);
  EXPECT_EQ(j.find(": annule\n"), std::string::npos) << j;
  EXPECT_EQ(std::count(j.begin(), j.end(), '\n'), 3) << j;  // the start, the cause, the count
}

TEST_F(InstallerFichiers, releve_non_inscriptible_les_fichiers_arrivent_mais_la_fin_echoue) {
  Manifeste m = manifeste(8, {publier("jeu/a", 700, 1), publier("jeu/b", 900, 2)});
  serveur();
  // A folder in the record's place: every write of the record fails.
  fs::create_directories(dossier / "lanceur/etat.json/occupe");
  const auto etat = installer(m);
  ASSERT_FALSE(etat.has_value());
  EXPECT_TRUE(etat.error().texte.find("(os error ") != std::string::npos) << etat.error().texte;
  attendre_installe(m);
  EXPECT_EQ(journal().find("version 8 installee"), std::string::npos);
}

TEST_F(InstallerFichiers, un_dossier_a_la_place_d_un_fichier_puis_reprise_du_partiel_complet) {
  Manifeste m = manifeste(7);
  m.fichiers = {publier("serveur/saves", 1000, 1)};
  serveur();
  // The player's saves are never cleared away for a file.
  test::ecrire_fichier(dossier / "serveur/saves/dedans/monde.dat", "partie");
  const auto etat = installer(m);
  ASSERT_FALSE(etat.has_value());
  EXPECT_EQ(etat.error().texte, dossier_du_joueur("serveur/saves"));
  EXPECT_EQ(test::lire_fichier(dossier / "serveur/saves/dedans/monde.dat"), "partie");
  fs::remove_all(dossier / "serveur/saves");
  ASSERT_TRUE(installer(m).has_value());
  attendre_installe(m);
  EXPECT_EQ(requetes_objets(), 1u);  // the complete partial file was reused
}

// A file of one build becomes a folder in the next, and the reverse: what
// the new manifest no longer lists gives way.
TEST_F(InstallerFichiers, un_fichier_devenu_dossier_et_un_dossier_devenu_fichier) {
  serveur();
  Manifeste v1 = manifeste(1, {publier("jeu/data", 100, 1), publier("jeu/pack/a", 200, 2),
                               publier("jeu/pack/sous/b", 300, 3)});
  ASSERT_TRUE(installer(v1).has_value());
  fs::create_directories(dossier / "jeu/pack/vide");
  Manifeste v2 = manifeste(2, {publier("jeu/data/x", 400, 4), publier("jeu/pack", 500, 5)});
  const auto etat = installer(v2);
  ASSERT_TRUE(etat.has_value()) << etat.error().texte;
  attendre_installe(v2);
  EXPECT_EQ(etat->chemins, (std::vector<std::string>{"jeu/data/x", "jeu/pack"}));
  EXPECT_EQ(etat->fichiers.size(), 2u);
  // And back; a repair finds all in place.
  ASSERT_TRUE(installer(v1).has_value());
  attendre_installe(v1);
  const auto repare = installer(v1, true);
  ASSERT_TRUE(repare.has_value()) << repare.error().texte;
  EXPECT_EQ(repare->fichiers.size(), 3u);
}

// A folder that already received a file in this run is not looked at again;
// what stands in the way of the next file there still gives way.
TEST_F(InstallerFichiers, un_dossier_abandonne_dans_un_dossier_deja_servi) {
  serveur();
  parametres.transferts_max = 1;  // largest first: jeu/gros is placed before jeu/pack
  ASSERT_TRUE(installer(manifeste(1, {publier("jeu/pack/a", 200, 1)})).has_value());
  Manifeste v2 = manifeste(2, {publier("jeu/gros", 900, 2), publier("jeu/pack", 100, 3)});
  const auto etat = installer(v2);
  ASSERT_TRUE(etat.has_value()) << etat.error().texte;
  attendre_installe(v2);
}

// What is in the way but still listed, or the player's, keeps the error.
TEST_F(InstallerFichiers, garde_ce_que_le_manifeste_liste_encore) {
  serveur();
  parametres.transferts_max = 1;  // largest first, one at a time
  const struct {
    const char* nom;
    std::vector<std::pair<std::string, std::size_t>> fichiers;
    std::string erreur;
    std::string reste;  // a file that must still be there
  } cas[] = {
      {"dossier_qui_tient_un_fichier_liste",
       {{"jeu/a/b", 900}, {"jeu/a", 100}},
       "jeu/a : a est utilise (le jeu est-il ouvert ?)",
       "jeu/a/b"},
      {"fichier_liste_a_la_place_d_un_dossier",
       {{"jeu/c", 900}, {"jeu/c/d", 100}},
       "jeu/c/d : " + texte_erreur_systeme(std::make_error_code(std::errc::not_a_directory)),
       "jeu/c"},
      // jeu/ already holds a placed file when jeu/f comes.
      {"dossier_liste_dans_un_dossier_deja_servi",
       {{"jeu/e", 900}, {"jeu/f/g", 800}, {"jeu/f", 100}},
       "jeu/f : f est utilise (le jeu est-il ouvert ?)",
       "jeu/f/g"},
  };
  unsigned graine = 10;
  for (const auto& [nom, fichiers, erreur, reste] : cas) {
    SCOPED_TRACE(nom);
    Manifeste m = manifeste(3);
    for (const auto& [chemin, taille] : fichiers)
      m.fichiers.push_back(publier(chemin, taille, ++graine));
    const auto etat = installer(m);
    ASSERT_FALSE(etat.has_value());
    EXPECT_EQ(etat.error().texte, erreur);
    EXPECT_EQ(test::lire_fichier(dossier / reste), contenus[reste]);
  }
}

// What stands in the way but no installation listed is the player's: it
// stays, and so does all that stands with it, and the error is the one a
// placing meets.
TEST_F(InstallerFichiers, les_fichiers_du_joueur_ne_cedent_pas_la_place) {
  serveur();
  const struct {
    const char* nom;
    std::vector<std::pair<std::string, std::size_t>> avant, apres;  // the two builds
    std::vector<std::string> du_joueur;
    std::string erreur;
  } cas[] = {
      {"un_dossier_devenu_fichier_garde_les_mods",
       {{"jeu/data/a.pak", 100}},
       {{"jeu/data", 200}},
       {"jeu/data/mes_mods/mod.pak"},
       dossier_du_joueur("jeu/data")},
      {"un_dossier_devenu_fichier_ou_le_joueur_a_mis_un_fichier",
       {{"jeu/pack/a", 100}, {"jeu/pack/sous/b", 100}},
       {{"jeu/pack", 200}},
       {"jeu/pack/sous/notes.txt"},
       dossier_du_joueur("jeu/pack")},
      {"un_fichier_du_joueur_ou_il_faut_un_dossier",
       {{"jeu/x", 100}},
       {{"jeu/x", 100}, {"jeu/notes/a.pak", 200}},
       {"jeu/notes"},
       "jeu/notes/a.pak : " +
           texte_erreur_systeme(std::make_error_code(std::errc::not_a_directory))},
      {"un_fichier_du_joueur_plus_haut",
       {{"jeu/x", 100}},
       {{"jeu/mods/pack/a.pak", 200}},
       {"jeu/mods"},
       "jeu/mods/pack/a.pak : " +
           texte_erreur_systeme(std::make_error_code(std::errc::not_a_directory))},
  };
  unsigned graine = 40;
  std::uint32_t build = 0;
  for (const auto& [nom, avant, apres, du_joueur, erreur] : cas) {
    SCOPED_TRACE(nom);
    fs::remove_all(dossier);
    Manifeste v1 = manifeste(++build), v2 = manifeste(++build);
    for (const auto& [chemin, taille] : avant)
      v1.fichiers.push_back(publier(chemin, taille, ++graine));
    const auto dans = [](const Manifeste& m, const std::string& chemin) {
      return std::ranges::find(m.fichiers, chemin, &Fichier::chemin);
    };
    for (const auto& [chemin, taille] : apres) {
      const auto meme = dans(v1, chemin);
      v2.fichiers.push_back(meme != v1.fichiers.end() ? *meme : publier(chemin, taille, ++graine));
    }
    ASSERT_TRUE(installer(v1).has_value());
    for (const auto& chemin : du_joueur) test::ecrire_fichier(dossier / chemin, "du joueur");
    const auto etat = installer(v2);
    ASSERT_FALSE(etat.has_value());
    EXPECT_EQ(etat.error().texte, erreur);
    for (const auto& chemin : du_joueur)
      EXPECT_EQ(test::lire_fichier(dossier / chemin), "du joueur") << chemin;
    // Nothing of the older build went either.
    for (const Fichier& f : v1.fichiers) {
      if (dans(v2, f.chemin) == v2.fichiers.end()) {
        EXPECT_EQ(test::lire_fichier(dossier / f.chemin), contenus[f.chemin]) << f.chemin;
      }
    }
  }
}

// Build 1 has a file jeu/x, build 2 a folder there: build 2 placed its two
// largest files, jeu/x/a.dat first, then stopped on a missing object. The
// record has those two files beside build 1's list.
void InstallerFichiers::mise_a_jour_coupee() {
  serveur();
  parametres.transferts_max = 1;  // largest first, one at a time
  ASSERT_TRUE(
      installer(manifeste(1, {publier("jeu/x", 100, 1), publier("jeu/reste", 50, 2)})).has_value());
  Manifeste v2 = manifeste(2, {publier("jeu/x/a.dat", 900, 3), publier("jeu/y/b.dat", 800, 4),
                               publier("jeu/manquant", 10, 5)});
  fs::remove(depot / "fichiers" / v2.fichiers[2].sha256.texte());
  ASSERT_FALSE(installer(v2).has_value());
  const EtatLocal etat = lire_etat_local(dossier);
  ASSERT_EQ(etat.chemins, (std::vector<std::string>{"jeu/x", "jeu/reste"}));
  ASSERT_TRUE(etat.fichiers.contains("jeu/x/a.dat"));
  ASSERT_TRUE(etat.fichiers.contains("jeu/y/b.dat"));
  ASSERT_TRUE(fs::is_regular_file(dossier / "jeu/x/a.dat"));
}

// Build 3 makes jeu/x a file again: the folder that holds only what build 2
// placed gives way, in an installation as in a repair.
TEST_F(InstallerFichiers, un_dossier_d_une_mise_a_jour_coupee_cede_la_place) {
  ASSERT_NO_FATAL_FAILURE(mise_a_jour_coupee());
  const Manifeste v3 = manifeste(3, {publier("jeu/x", 300, 6), publier("jeu/reste", 50, 2)});
  for (const bool reparer : {false, true}) {
    SCOPED_TRACE(reparer);
    const auto etat = installer(v3, reparer);
    ASSERT_TRUE(etat.has_value()) << etat.error().texte;
    attendre_installe(v3);
    EXPECT_EQ(etat->chemins, (std::vector<std::string>{"jeu/x", "jeu/reste"}));
  }
}

// A file build 2 brought and build 3 does not list goes, and leaves the
// record; the player's file beside it stays.
TEST_F(InstallerFichiers, un_fichier_d_une_mise_a_jour_coupee_que_la_suivante_abandonne) {
  ASSERT_NO_FATAL_FAILURE(mise_a_jour_coupee());
  test::ecrire_fichier(dossier / "jeu/y/mien.txt", "du joueur");
  const EtatLocal coupe = lire_etat_local(dossier);
  const Fichier a{"jeu/x/a.dat", 900, coupe.fichiers.at("jeu/x/a.dat").sha256.texte()};
  const Manifeste v3 = manifeste(3, {a, publier("jeu/reste", 50, 2)});
  const std::size_t requetes = requetes_objets();
  const auto etat = installer(v3);
  ASSERT_TRUE(etat.has_value()) << etat.error().texte;
  EXPECT_EQ(requetes_objets(), requetes);  // a.dat stays where build 2 put it
  EXPECT_FALSE(fs::exists(dossier / "jeu/y/b.dat"));
  EXPECT_EQ(test::lire_fichier(dossier / "jeu/y/mien.txt"), "du joueur");
  std::set<std::string> inscrits;
  for (const auto& [chemin, indexe] : etat->fichiers) inscrits.insert(chemin);
  EXPECT_EQ(inscrits, (std::set<std::string>{"jeu/x/a.dat", "jeu/reste"}));
  EXPECT_EQ(lire_etat_local(dossier), *etat);
}

// Build 60 spells a folder Data and a file Pack, build 61 data and a folder
// pack. Where letter case is ignored the two spellings name one object, and
// what 61 keeps there stays; elsewhere they are two, and 60's go.
void InstallerFichiers::renommage_de_casse(bool casse_ignoree) {
  const Fichier x = publier("jeu/Data/x.pak", 3000, 1);
  const Fichier ancien = publier("jeu/Data/ancien.pak", 1000, 3);
  Manifeste v60 =
      manifeste(60, {x, publier("jeu/Data/y.pak", 2000, 2), ancien, publier("jeu/Pack", 500, 4)});
  const auto premier = installer(v60);
  ASSERT_TRUE(premier.has_value()) << premier.error().texte;
  contenus["jeu/data/x.pak"] = contenus["jeu/Data/x.pak"];
  Manifeste v61 =
      manifeste(61, {Fichier{"jeu/data/x.pak", x.taille, x.sha256},
                     publier("jeu/data/y.pak", 2500, 5), publier("jeu/pack/z.pak", 700, 6)});
  const auto etat = installer(v61);
  ASSERT_TRUE(etat.has_value()) << etat.error().texte;
  attendre_installe(v61);
  EXPECT_EQ(etat->chemins,
            (std::vector<std::string>{"jeu/data/x.pak", "jeu/data/y.pak", "jeu/pack/z.pak"}));
  EXPECT_EQ(etat->fichiers.size(), 3u);
  // What the folders hold, under the spellings they kept.
  std::map<std::string, std::set<std::string>> tenus;
  for (const auto& entree : fs::recursive_directory_iterator(dossier / "jeu"))
    if (!entree.is_directory())
      tenus[entree.path().parent_path().filename()].insert(entree.path().filename());
  using Tenus = std::map<std::string, std::set<std::string>>;
  if (casse_ignoree) {
    EXPECT_EQ(tenus, (Tenus{{"Data", {"x.pak", "y.pak"}}, {"pack", {"z.pak"}}}));
  } else {
    EXPECT_EQ(tenus, (Tenus{{"data", {"x.pak", "y.pak"}}, {"pack", {"z.pak"}}}));
  }
  // The next run fetches nothing again.
  const std::size_t requetes = requetes_objets();
  ASSERT_TRUE(installer(v61).has_value());
  EXPECT_EQ(requetes_objets(), requetes);
}

TEST_F(InstallerFichiers, un_renommage_de_casse_sur_un_systeme_qui_distingue_la_casse) {
  serveur();
  renommage_de_casse(false);
}

// A kept file reached under a dropped path through a link to its folder is
// the same object (device and inode): it stays.
TEST_F(InstallerFichiers, un_chemin_abandonne_qui_mene_a_un_fichier_garde) {
  serveur();
  const Fichier x = publier("jeu/ancien/x.pak", 3000, 1);
  ASSERT_TRUE(installer(manifeste(1, {x})).has_value());
  fs::rename(dossier / "jeu/ancien", dossier / "jeu/neuf");
  fs::create_directory_symlink("neuf", dossier / "jeu/ancien");
  contenus["jeu/neuf/x.pak"] = contenus["jeu/ancien/x.pak"];
  const Manifeste v2 = manifeste(2, {Fichier{"jeu/neuf/x.pak", x.taille, x.sha256}});
  ASSERT_TRUE(installer(v2).has_value());
  attendre_installe(v2);
  EXPECT_EQ(requetes_objets(), 1u);
}

TEST_F(InstallerFichiers, un_renommage_de_casse_sur_exfat_garde_les_fichiers) {
  auto volume = test::VolumeExfat::monter(racine / "exfat.img", racine / "exfat");
  if (!volume) GTEST_SKIP() << "pas d'exFAT monte ici (" << volume.error().texte << ")";
  dossier = racine / "exfat" / "Vornal";
  serveur();
  renommage_de_casse(true);
}

// A run cut short leaves partial files that take up the disk: a resume needs
// room only for what is still to fetch, and says so with true figures.
TEST_F(InstallerFichiers, une_reprise_ne_demande_la_place_que_de_ce_qui_manque) {
  auto volume = test::Montage::tmpfs(racine / "petit", std::uint64_t{350} << 20);
  if (!volume)
    GTEST_SKIP() << "pas de petit systeme de fichiers monte ici (" << volume.error().texte << ")";
  dossier = racine / "petit" / "Vornal";
  const fs::path partiels = dossier / "lanceur/telechargements";
  Manifeste m =
      manifeste(9, {publier("jeu/a.pak", 15'000'000, 1), publier("jeu/b.pak", 15'000'000, 2),
                    publier("jeu/c.pak", 15'000'000, 3)});
  for (int i = 0; i < 30; ++i)
    m.fichiers.push_back(
        publier("jeu/petits/" + std::to_string(i), 1000 + static_cast<std::size_t>(i), 10 + i));
  serveur();
  // a resumes its own partial; b, cut short under another position, takes
  // that one over; a partial larger than its object brings nothing.
  test::ecrire_fichier(chemin_partiel(partiels, m.fichiers[0].sha256, 0),
                       contenus["jeu/a.pak"].substr(0, 14'000'000));
  test::ecrire_fichier(chemin_partiel(partiels, m.fichiers[1].sha256, 7),
                       contenus["jeu/b.pak"].substr(0, 14'000'000));
  test::ecrire_fichier(chemin_partiel(partiels, m.fichiers[3].sha256, 3), std::string(5000, 'x'));
  std::optional<std::uint64_t> vu;
  parametres.espace_libre = [&vu](const fs::path& p) { return vu = plateforme::espace_libre(p); };
  // 45 MB and the margin do not fit in what is left; the 17 MB still to fetch do.
  ASSERT_LT(*plateforme::espace_libre(racine / "petit"), m.fichiers[0].taille * 3 + marge);
  const auto etat = installer(m);
  ASSERT_TRUE(etat.has_value()) << etat.error().texte << " (libre : " << vu.value_or(0) << ")";
  attendre_installe(m);
  EXPECT_EQ(serveur_->requetes_objet(m.fichiers[0].sha256.texte()).at(0)["range"],
            "bytes=14000000-");
  EXPECT_EQ(serveur_->requetes_objet(m.fichiers[1].sha256.texte()).at(0)["range"],
            "bytes=14000000-");

  // Not enough room even so: the message gives what is needed for the 10 MB
  // still missing (0.3 Go with the margin, not 0.4) and what is free.
  Manifeste v2 = m;
  v2.build = 10;
  v2.fichiers.push_back(publier("jeu/d.pak", 40'000'000, 4));
  test::ecrire_fichier(chemin_partiel(partiels, v2.fichiers.back().sha256, 0),
                       contenus["jeu/d.pak"].substr(0, 30'000'000));
  const auto court = installer(v2);
  ASSERT_FALSE(court.has_value());
  ASSERT_TRUE(vu.has_value());
  EXPECT_LT(*vu, 10'000'000 + marge);
  EXPECT_EQ(court.error().texte,
            message_espace_disque(static_cast<double>(10'000'000 + marge) / 1e9,
                                  static_cast<double>(*vu) / 1e9));
  EXPECT_EQ(court.error().texte, "Espace disque insuffisant : il faut 0.3 Go, il reste 0.3 Go.");
}

// Files found anywhere under a folder, by name.
std::vector<fs::path> trouver(const fs::path& dossier, const std::string& fin) {
  std::vector<fs::path> trouves;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dossier, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->path().filename().string().ends_with(fin)) trouves.push_back(it->path());
  return trouves;
}

// Players move a big game folder to another disk: `jeu` a mount point, or a
// link to a folder there. Each file reaches it by a copy renamed in place;
// the record proves them all.
TEST_F(InstallerFichiers, un_dossier_jeu_sur_un_autre_disque) {
  for (const bool lien : {false, true}) {
    SCOPED_TRACE(lien ? "jeu est un lien vers un autre disque" : "jeu est un point de montage");
    fs::remove_all(dossier);
    fs::create_directories(dossier);
    const fs::path ailleurs = lien ? racine / "autre_disque" : dossier / "jeu";
    auto volume = test::Montage::tmpfs(ailleurs, std::uint64_t{64} << 20);
    if (!volume)
      GTEST_SKIP() << "pas de second systeme de fichiers monte ici (" << volume.error().texte
                   << ")";
    if (lien) {
      fs::create_directories(ailleurs / "Vornal");
      fs::create_directory_symlink(ailleurs / "Vornal", dossier / "jeu");
    }
    const unsigned graine = lien ? 100 : 200;
    Manifeste m = manifeste(
        3, {publier("jeu/client", 6'000'000, graine),
            publier("jeu/data/monde.pak", 900'000, graine + 1),
            publier("jeu/data/petit.txt", 300, graine + 2), publier("jeu/vide", 0, graine + 3),
            publier("serveur/main.py", 2000, graine + 4)});
    serveur();
    const std::size_t avant = requetes_objets();
    const auto etat = installer(m);
    ASSERT_TRUE(etat.has_value()) << etat.error().texte;
    attendre_installe(m);
    EXPECT_TRUE(trouver(dossier / "jeu/", ".vornal-copie").empty());
    EXPECT_FALSE(fs::exists(dossier / "lanceur/telechargements"));
    for (const Fichier& f : m.fichiers)
      EXPECT_EQ(etat->fichiers.at(f.chemin).modif, plateforme::modif_fichier(dossier / f.chemin))
          << f.chemin;
    EXPECT_EQ(requetes_objets(), avant + 4);

    // The next run fetches and reads nothing.
    rapports.clear();
    ASSERT_TRUE(installer(m).has_value());
    EXPECT_EQ(requetes_objets(), avant + 4);
    EXPECT_TRUE(rapports.empty());
    // And a damaged file is replaced there again.
    test::ecrire_fichier(dossier / "jeu/data/monde.pak", "abime");
    ASSERT_TRUE(installer(m).has_value());
    attendre_installe(m);
    EXPECT_TRUE(trouver(dossier / "jeu/", ".vornal-copie").empty());
    volume->reset();
    fs::remove_all(dossier);
  }
}

// A copy that cannot end (the other disk is full) leaves no file behind it
// there and keeps the complete partial: the next run fetches nothing again.
TEST_F(InstallerFichiers, une_copie_vers_un_disque_plein_ne_perd_rien) {
  auto volume = test::Montage::tmpfs(dossier / "jeu", std::uint64_t{3} << 20);
  if (!volume)
    GTEST_SKIP() << "pas de second systeme de fichiers monte ici (" << volume.error().texte << ")";
  test::ecrire_fichier(dossier / "jeu/bouche-trou", std::string(std::size_t{2} << 20, 'b'));
  Manifeste m = manifeste(4, {publier("jeu/gros.pak", 2'000'000, 1)});
  serveur();
  const auto plein = installer(m);
  ASSERT_FALSE(plein.has_value());
  EXPECT_EQ(plein.error().texte, "jeu/gros.pak : " + texte_erreur_systeme(std::make_error_code(
                                                         std::errc::no_space_on_device)));
  EXPECT_TRUE(trouver(dossier / "jeu", ".vornal-copie").empty());
  EXPECT_FALSE(fs::exists(dossier / "jeu/gros.pak"));
  EXPECT_EQ(
      fs::file_size(chemin_partiel(dossier / "lanceur/telechargements", m.fichiers[0].sha256, 0)),
      2'000'000u);

  fs::remove(dossier / "jeu/bouche-trou");
  ASSERT_TRUE(installer(m).has_value());
  attendre_installe(m);
  EXPECT_EQ(requetes_objets(), 1u);
  EXPECT_TRUE(trouver(dossier / "jeu", ".vornal-copie").empty());
}

// A game folder the player may not change is not an open game: the system's
// own text, as for any other failure; a busy file keeps the question.
TEST_F(InstallerFichiers, un_droit_refuse_n_est_pas_un_jeu_ouvert) {
  serveur();
  const Manifeste m =
      manifeste(5, {publier("jeu/monde.pak", 5000, 1), publier("jeu/autre.pak", 3000, 2)});
  ASSERT_TRUE(installer(m).has_value());
  const auto abimer = [&] { test::ecrire_fichier(dossier / "jeu/monde.pak", "abime"); };
  const auto texte = [](std::errc e) {
    return "jeu/monde.pak : " + texte_erreur_systeme(std::make_error_code(e));
  };

  {
    SCOPED_TRACE("dossier en lecture seule (chmod 555)");
    abimer();
    fs::permissions(dossier / "jeu", fs::perms(0555));
    test::SansDroitsDeRoot sans_droits;  // root passes over modes otherwise
    const auto refuse = installer(m);
    ASSERT_FALSE(refuse.has_value());
    EXPECT_EQ(refuse.error().texte, texte(std::errc::permission_denied));
  }
  fs::permissions(dossier / "jeu", fs::perms(0755));
  {
    SCOPED_TRACE("systeme de fichiers en lecture seule");
    auto montage = test::Montage::lier(dossier / "jeu", dossier / "jeu", true);
    if (!montage)
      GTEST_SKIP() << "pas de montage en lecture seule ici (" << montage.error().texte << ")";
    const auto refuse = installer(m);
    ASSERT_FALSE(refuse.has_value());
    EXPECT_EQ(refuse.error().texte, texte(std::errc::read_only_file_system));
  }
  {
    SCOPED_TRACE("fichier occupe");
    // A mount point cannot be removed: the system says it is busy.
    test::ecrire_fichier(racine / "occupant", "abime");
    auto montage = test::Montage::lier(racine / "occupant", dossier / "jeu/monde.pak", false);
    if (!montage) GTEST_SKIP() << "pas de montage ici (" << montage.error().texte << ")";
    const auto occupe = installer(m);
    ASSERT_FALSE(occupe.has_value());
    EXPECT_EQ(occupe.error().texte,
              "jeu/monde.pak : monde.pak est utilise (le jeu est-il ouvert ?)");
  }
  ASSERT_TRUE(installer(m).has_value());
  attendre_installe(m);
}

// Partial files are named after their position in the download list, which
// shifts between runs; each transfer takes over one of its own object.
TEST_F(InstallerFichiers, reprend_le_partiel_de_son_objet_laisse_a_une_autre_position) {
  const fs::path partiels = dossier / "lanceur/telechargements";
  const Fichier a = publier("jeu/a", 300'000, 1);
  const Fichier b = publier("jeu/b", 300'000, 1);  // the same object
  const Fichier c = publier("jeu/c", 200'000, 2);
  serveur();
  parametres.transferts_max = 1;
  const auto laisser = [&](const Fichier& f, std::size_t n, std::size_t taille) {
    test::ecrire_fichier(chemin_partiel(partiels, f.sha256, n),
                         contenus[f.chemin].substr(0, taille));
  };
  const auto plages = [&](const Fichier& f) {
    std::vector<std::string> resultat;
    for (const auto& r : serveur_->requetes_objet(f.sha256.texte()))
      resultat.push_back(r["range"].is_null() ? "" : r["range"].get<std::string>());
    return resultat;
  };
  const struct {
    const char* nom;
    std::vector<Fichier> fichiers;  // download list order
    std::vector<std::tuple<const Fichier*, std::size_t, std::size_t>>
        laisses;  // object, position, size
    std::vector<std::string> plages_a, plages_c;
  } cas[] = {
      {"une_position_plus_loin",
       {a, c},
       {{&a, 3, 100'000}, {&c, 7, 50'000}},
       {"bytes=100000-"},
       {"bytes=50000-"}},
      {"deux_entrees_deux_partiels",
       {a, b},
       {{&a, 5, 100'000}, {&a, 6, 200'000}},
       {"bytes=200000-", "bytes=100000-"},
       {}},
      // Position 1 holds the same object: its partial is its own.
      {"jamais_celui_d_une_autre_entree", {a, b}, {{&a, 1, 100'000}}, {"", "bytes=100000-"}, {}},
  };
  std::uint32_t build = 0;
  for (const auto& [nom, fichiers, laisses, plages_a, plages_c] : cas) {
    SCOPED_TRACE(nom);
    fs::remove_all(dossier);
    for (const auto& [f, n, taille] : laisses) laisser(*f, n, taille);
    const std::size_t avant_a = plages(a).size(), avant_c = plages(c).size();
    Manifeste m = manifeste(++build, fichiers);
    const auto etat = installer(m);
    ASSERT_TRUE(etat.has_value()) << etat.error().texte;
    attendre_installe(m);
    const auto apres_a = plages(a), apres_c = plages(c);
    EXPECT_EQ(std::vector<std::string>(apres_a.begin() + avant_a, apres_a.end()), plages_a);
    EXPECT_EQ(std::vector<std::string>(apres_c.begin() + avant_c, apres_c.end()), plages_c);
  }
}

}  // namespace
}  // namespace vornal
