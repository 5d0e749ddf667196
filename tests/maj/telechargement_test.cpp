#include "maj/telechargement.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

#include "maj/empreinte.hpp"
#include "outils/autorite_test.hpp"
#include "outils/bac_a_sable.hpp"
#include "outils/depot.hpp"
#include "outils/enfant_lie.hpp"
#include "outils/limite_taille.hpp"
#include "outils/plantes.hpp"
#include "outils/serveur_maj.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

class TelechargerFichier : public test::BacASable {
 protected:
  void SetUp() override {
    BacASable::SetUp();
    depot = racine / "depot";
    objet = test::ajouter_objet(depot, test::octets_aleatoires(300'000, 7));
    destination = racine / "objet.part";
    parametres.attentes = {20ms, 20ms, 20ms};
    parametres.sans_donnees = 500ms;
  }

  // Starts the server with these faults and points the launcher at it.
  test::ServeurMaj& serveur(const std::vector<json>& pannes = {},
                            const std::vector<std::string>& options = {}) {
    serveur_.emplace(depot, pannes, options);
    definir_env("VORNAL_ADRESSE", serveur_->adresse());
    return *serveur_;
  }

  Resultat<void> telecharger() {
    return telecharger_fichier(client, objet.sha256, destination, compteur, annulation,
                               objet.taille, parametres);
  }

  // The Range header of each request for the object, "" for none.
  std::vector<std::string> plages() {
    std::vector<std::string> resultat;
    for (const auto& r : serveur_->requetes_objet(objet.sha256))
      resultat.push_back(r["range"].is_null() ? "" : r["range"].get<std::string>());
    return resultat;
  }

  fs::path depot;
  fs::path destination;
  test::Objet objet;
  ClientMaj client = client_maj();
  std::atomic<std::uint64_t> compteur{0};
  std::atomic<bool> annulation{false};
  ParametresMaj parametres;
  std::optional<test::ServeurMaj> serveur_;
};

// The body paths, each for an object kept in memory until its end and one
// streamed to the disk as it comes.
class TelechargerParTaille : public TelechargerFichier,
                             public ::testing::WithParamInterface<std::size_t> {
 protected:
  void SetUp() override {
    TelechargerFichier::SetUp();
    objet = test::ajouter_objet(depot, test::octets_aleatoires(GetParam(), 7));
  }
};

const auto tailles_corps = ::testing::Values(std::size_t{200'000}, std::size_t{300'000});

std::string nom_taille(const ::testing::TestParamInfo<std::size_t>& info) {
  return "de_" + std::to_string(info.param);
}

TEST_F(TelechargerFichier, telecharge_un_objet_sans_plage_quand_rien_n_est_la) {
  serveur();
  ASSERT_TRUE(telecharger().has_value());
  EXPECT_EQ(test::lire_fichier(destination), objet.contenu);
  EXPECT_EQ(compteur.load(), objet.taille);
  EXPECT_EQ(plages(), std::vector<std::string>{""});
}

TEST_F(TelechargerFichier, les_octets_d_un_fichier_partiel_sont_comptes_a_part) {
  serveur();
  test::ecrire_fichier(destination, objet.contenu.substr(0, 100'000));
  std::atomic<std::uint64_t> repris{0};
  Telechargements pilote(client, compteur, annulation, parametres, &repris);
  pilote.ajouter(0, {objet.sha256, destination, objet.taille, false, {}});
  while (pilote.actif())
    for (auto& [id, resultat] : pilote.avancer(std::nullopt))
      ASSERT_TRUE(resultat.has_value()) << resultat.error().texte;
  EXPECT_EQ(repris.load(), 100'000u);
  EXPECT_EQ(compteur.load(), objet.taille - 100'000);
}

// The bytes of a partial file count as they are read back for its digest, so
// a long re-hash shows its progress. The test holds the re-hash after each
// block and reads the counter from its own thread.
TEST_F(TelechargerFichier, les_octets_d_un_partiel_comptent_pendant_sa_relecture) {
  objet = test::ajouter_objet(depot, test::octets_aleatoires(3'500'000, 5));
  serveur();
  test::ecrire_fichier(destination, objet.contenu.substr(0, 3'000'000));
  std::atomic<std::uint64_t> repris{0};
  std::mutex m;
  std::condition_variable cv;
  std::optional<std::uint64_t> lus_en_attente;
  bool fini = false;
  parametres.partiel_relu = [&](std::uint64_t lus) {
    std::unique_lock verrou(m);
    lus_en_attente = lus;
    cv.notify_all();
    cv.wait(verrou, [&] { return !lus_en_attente; });
  };
  std::optional<Resultat<std::uint64_t>> fin;
  std::jthread telechargement([&] {
    Telechargements pilote(client, compteur, annulation, parametres, &repris);
    pilote.ajouter(0, {objet.sha256, destination, objet.taille, false, {}});
    while (pilote.actif())
      for (auto& [id, resultat] : pilote.avancer(std::nullopt)) fin = std::move(resultat);
    std::lock_guard verrou(m);
    fini = true;
    cv.notify_all();
  });
  std::vector<std::pair<std::uint64_t, std::uint64_t>> vus;  // bytes read, then counted
  {
    std::unique_lock verrou(m);
    for (;;) {
      cv.wait(verrou, [&] { return lus_en_attente || fini; });
      if (!lus_en_attente) break;
      vus.emplace_back(*lus_en_attente, repris.load());
      lus_en_attente.reset();
      cv.notify_all();
    }
  }
  telechargement.join();
  ASSERT_TRUE(fin && *fin) << (fin ? fin->error().texte : "pas de fin");
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> attendus{
      {1u << 20, 1u << 20}, {2u << 20, 2u << 20}, {3'000'000, 3'000'000}};
  EXPECT_EQ(vus, attendus);
  EXPECT_EQ(compteur.load(), objet.taille - 3'000'000);
}

TEST_F(TelechargerFichier, ne_demande_rien_pour_un_fichier_partiel_deja_complet) {
  serveur();
  test::ecrire_fichier(destination, objet.contenu);
  ASSERT_TRUE(telecharger().has_value());
  EXPECT_EQ(compteur.load(), objet.taille);
  EXPECT_TRUE(plages().empty());
}

TEST_F(TelechargerFichier, reprend_un_fichier_partiel_avec_une_plage) {
  serveur();
  test::ecrire_fichier(destination, objet.contenu.substr(0, 100'000));
  ASSERT_TRUE(telecharger().has_value());
  EXPECT_EQ(test::lire_fichier(destination), objet.contenu);
  EXPECT_EQ(compteur.load(), objet.taille);
  EXPECT_EQ(plages(), std::vector<std::string>{"bytes=100000-"});
}

// Each fault wears off after one request; the download ends whole, and the
// counter holds every byte position once.
struct CasReprise {
  const char* nom;
  json panne;
  std::size_t prefixe;                      // bytes of the object already in the destination
  std::optional<std::size_t> faux_en_plus;  // or as many wrong bytes as the object has, plus these
  std::vector<std::string> plages;
};

void PrintTo(const CasReprise& cas, std::ostream* sortie) { *sortie << cas.nom; }

class TelechargerAvecPanne
    : public TelechargerFichier,
      public ::testing::WithParamInterface<std::tuple<CasReprise, std::size_t>> {};

TEST_P(TelechargerAvecPanne, finit_entier_sans_compter_deux_fois) {
  const auto& [cas, taille] = GetParam();
  objet = test::ajouter_objet(depot, test::octets_aleatoires(taille, 7));
  serveur(cas.panne.is_null() ? std::vector<json>{} : std::vector<json>{cas.panne});
  if (cas.faux_en_plus) {
    test::ecrire_fichier(destination, std::string(objet.taille + *cas.faux_en_plus, 'x'));
  } else if (cas.prefixe > 0) {
    test::ecrire_fichier(destination, objet.contenu.substr(0, cas.prefixe));
  }
  const auto resultat = telecharger();
  ASSERT_TRUE(resultat.has_value()) << resultat.error().texte;
  EXPECT_EQ(test::lire_fichier(destination), objet.contenu);
  EXPECT_EQ(compteur.load(), objet.taille);
  EXPECT_EQ(plages(), cas.plages);
}

INSTANTIATE_TEST_SUITE_P(
    Cas, TelechargerAvecPanne,
    ::testing::Combine(
        ::testing::Values(
            CasReprise{"serveur_qui_ignore_la_plage",
                       json{{"type", "ignorer_range"}, {"fois", 1}},
                       100'000,
                       {},
                       {"bytes=100000-"}},
            CasReprise{"silence_au_milieu_puis_reprise",
                       json{{"type", "bloquer"}, {"apres", 120'000}, {"secondes", 3}, {"fois", 1}},
                       0,
                       {},
                       {"", "bytes=120000-"}},
            CasReprise{"connexion_coupee_puis_reprise",
                       json{{"type", "couper"}, {"apres", 50'000}, {"fois", 1}},
                       0,
                       {},
                       {"", "bytes=50000-"}},
            CasReprise{"octet_corrompu_puis_objet_entier",
                       json{{"type", "corrompre"}, {"position", 10}, {"fois", 1}},
                       0,
                       {},
                       {"", ""}},
            CasReprise{"erreur_500_puis_succes",
                       json{{"type", "statut"}, {"code", 500}, {"fois", 1}},
                       0,
                       {},
                       {"", ""}},
            CasReprise{
                "partiel_complet_mais_faux_efface_puis_retelecharge", json(nullptr), 0, 0, {""}},
            CasReprise{"partiel_plus_grand_que_l_objet_efface", json(nullptr), 0, 1, {""}}),
        tailles_corps),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).nom) + "_de_" +
             std::to_string(std::get<1>(info.param));
    });

TEST_F(TelechargerFichier, echoue_apres_quatre_404) {
  serveur({json{{"type", "statut"}, {"code", 404}}});
  test::ecrire_fichier(destination, objet.contenu.substr(0, 1000));
  const auto resultat = telecharger();
  ASSERT_FALSE(resultat.has_value());
  EXPECT_EQ(resultat.error().texte, "telechargement : erreur 404 Not Found");
  EXPECT_EQ(plages().size(), 4u);
  // The partial file stays for a later call.
  EXPECT_EQ(fs::file_size(destination), 1000u);
}

// One attempt more than there are waits before them.
TEST_F(TelechargerFichier, fait_une_tentative_de_plus_que_d_attentes) {
  const struct {
    std::vector<std::chrono::milliseconds> attentes;
    std::size_t tentatives;
  } cas[] = {{{}, 1}, {{1ms}, 2}, {{1ms, 2ms, 4ms}, 4}, {{1ms, 1ms, 1ms, 1ms, 1ms}, 6}};
  for (const auto& [attentes, tentatives] : cas) {
    serveur({json{{"type", "statut"}, {"code", 404}}});
    parametres.attentes = attentes;
    const auto resultat = telecharger();
    ASSERT_FALSE(resultat.has_value());
    EXPECT_EQ(resultat.error().texte, "telechargement : erreur 404 Not Found");
    EXPECT_EQ(plages().size(), tentatives) << attentes.size() << " attentes";
  }
}

// A body that goes past the signed size is cut at the chunk that overflows:
// nothing beyond the size reaches the disk or the counter, and the partial is
// dropped, so the next attempt starts from the first byte.
TEST_P(TelechargerParTaille, coupe_un_corps_plus_long_que_l_objet_et_l_efface) {
  const struct {
    const char* nom;
    json panne;
    std::size_t prefixe;
    std::vector<std::string> plages;
  } cas[] = {
      {"dix_octets_annonces", json{{"type", "trop"}, {"octets", 10}}, 0, {"", "", "", ""}},
      {"geant_annonce", json{{"type", "trop"}, {"octets", 40'000'000}}, 0, {"", "", "", ""}},
      {"geant_sans_longueur",
       json{{"type", "trop"}, {"octets", 40'000'000}, {"annoncer", false}},
       0,
       {"", "", "", ""}},
      {"reprise", json{{"type", "trop"}, {"octets", 10}}, 100'000, {"bytes=100000-", "", "", ""}},
  };
  for (const auto& [nom, panne, prefixe, attendues] : cas) {
    SCOPED_TRACE(nom);
    serveur({panne});
    compteur = 0;
    fs::remove(destination);
    if (prefixe > 0) test::ecrire_fichier(destination, objet.contenu.substr(0, prefixe));
    const auto resultat = telecharger();
    ASSERT_FALSE(resultat.has_value());
    const std::string debut = "fichier corrompu pendant le telechargement (";
    const std::string fin = " octets recus sur " + std::to_string(objet.taille) + ")";
    ASSERT_TRUE(resultat.error().texte.starts_with(debut) && resultat.error().texte.ends_with(fin))
        << resultat.error().texte;
    const auto recus = std::stoull(resultat.error().texte.substr(debut.size()));
    EXPECT_GT(recus, objet.taille);
    EXPECT_LE(recus, objet.taille + 256 * 1024);  // one chunk too many at most
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_EQ(plages(), attendues);
    EXPECT_LE(compteur.load(), objet.taille);
  }
}

TEST_F(TelechargerFichier, une_redirection_sans_adresse_donne_son_statut) {
  for (const auto& [code, texte] : {std::pair{302, "302 Found"}, std::pair{303, "303 See Other"}}) {
    SCOPED_TRACE(code);
    // The server's short body comes with the status and no Location.
    serveur({json{{"type", "statut"}, {"code", code}}});
    const auto resultat = telecharger();
    ASSERT_FALSE(resultat.has_value());
    EXPECT_EQ(resultat.error().texte, std::string("telechargement : erreur ") + texte);
    EXPECT_EQ(plages().size(), 4u);
  }
}

// Redirects that never lead to an answer fail the request itself.
TEST_F(TelechargerFichier, une_boucle_de_redirections_donne_le_texte_du_client) {
  serveur({json{{"type", "rediriger"}, {"objet", objet.sha256}}});
  const auto resultat = telecharger();
  ASSERT_FALSE(resultat.has_value());
  EXPECT_EQ(resultat.error().texte, "connexion : Maximum (10) redirects followed");
  EXPECT_EQ(plages().size(), 4u * 11u) << "four attempts of one request and ten redirects";
}

// A server that takes the request and never answers: each attempt ends at
// the bound on the answer's head, and so does the download.
TEST_F(TelechargerFichier, une_tete_qui_ne_vient_pas_finit_l_essai_a_sa_borne) {
  serveur({json{{"type", "muet"}, {"secondes", 30}}});
  parametres.attente_entete = 300ms;
  const auto resultat = telecharger();
  ASSERT_FALSE(resultat.has_value());
  EXPECT_EQ(resultat.error().texte, "connexion : Timeout was reached");
  EXPECT_EQ(plages().size(), 4u);
}

TEST_F(TelechargerFichier, ne_quitte_pas_https_pour_http_sur_une_redirection) {
  test::AutoriteTest autorite;
  if (const std::string pourquoi =
          test::faire_confiance_a_une_autorite_de_test(racine / "tls", autorite);
      !pourquoi.empty())
    GTEST_SKIP() << pourquoi;
  test::ServeurMaj clair(depot);
  serveur({json{{"type", "rediriger"},
                {"objet", objet.sha256},
                {"code", 307},
                {"vers", clair.adresse() + "/fichiers/" + objet.sha256}}},
          autorite.options());
  const auto resultat = telecharger();
  ASSERT_FALSE(resultat.has_value());
  EXPECT_TRUE(resultat.error().texte.starts_with("connexion : ")) << resultat.error().texte;
  EXPECT_EQ(plages().size(), 4u);
  EXPECT_TRUE(clair.requetes().empty()) << clair.requetes();

  serveur({}, autorite.options());
  const auto reprise = telecharger();
  EXPECT_TRUE(reprise.has_value()) << reprise.error().texte;
}

TEST_P(TelechargerParTaille, signale_un_serveur_muet) {
  serveur({json{{"type", "bloquer"}, {"apres", 1000}, {"secondes", 5}, {"fois", 1}},
           json{{"type", "bloquer"}, {"apres", 0}, {"secondes", 5}}});
  parametres.sans_donnees = 200ms;
  const auto resultat = telecharger();
  ASSERT_FALSE(resultat.has_value());
  EXPECT_EQ(resultat.error().texte, "connexion trop lente (45 s sans donnees)");
  // Every attempt after the first resumes where the file stopped; the one
  // that brought bytes does not count among the four.
  EXPECT_EQ(plages(), (std::vector<std::string>{"", "bytes=1000-", "bytes=1000-", "bytes=1000-",
                                                "bytes=1000-"}));
  EXPECT_EQ(fs::file_size(destination), 1000u);
}

// A captive portal answers the resume with its own page: the partial file
// stays as it was, whether the page's length is announced or not, and the
// download resumes from it once the portal is gone.
TEST_P(TelechargerParTaille, un_portail_captif_ne_touche_pas_au_partiel) {
  const std::string page = "<html><body>Accepte les conditions du Wi-Fi</body></html>\n";
  const std::string debut = objet.contenu.substr(0, 100'000);
  for (const bool annoncer : {true, false}) {
    SCOPED_TRACE(annoncer);
    serveur({json{{"type", "portail"}, {"corps", page}, {"annoncer", annoncer}}});
    compteur = 0;
    test::ecrire_fichier(destination, debut);
    const auto resultat = telecharger();
    ASSERT_FALSE(resultat.has_value());
    EXPECT_EQ(resultat.error().texte, "telechargement : reponse invalide a la reprise (" +
                                          std::to_string(page.size()) + " octets au lieu de " +
                                          std::to_string(objet.taille) + ")");
    EXPECT_EQ(plages(), std::vector<std::string>(4, "bytes=100000-"));
    EXPECT_EQ(test::lire_fichier(destination), debut);
    EXPECT_FALSE(fs::exists(fs::path(destination) += ".neuf"));

    serveur_->pannes({});
    compteur = 0;
    const auto reprise = telecharger();
    ASSERT_TRUE(reprise.has_value()) << reprise.error().texte;
    EXPECT_EQ(test::lire_fichier(destination), objet.contenu);
    EXPECT_EQ(plages().back(), "bytes=100000-");
    EXPECT_EQ(compteur.load(), objet.taille);
  }
}

// A server that ignores the range and sends the whole object without its
// length: the partial stays until the body holds more, then gives way to it.
TEST_P(TelechargerParTaille, un_objet_entier_sans_longueur_remplace_le_partiel) {
  serveur({json{{"type", "ignorer_range"}},
           json{{"type", "trop"}, {"octets", 0}, {"annoncer", false}}});
  test::ecrire_fichier(destination, std::string(100'000, 'x'));
  const auto resultat = telecharger();
  ASSERT_TRUE(resultat.has_value()) << resultat.error().texte;
  EXPECT_EQ(test::lire_fichier(destination), objet.contenu);
  EXPECT_EQ(compteur.load(), objet.taille);
  EXPECT_EQ(plages(), std::vector<std::string>{"bytes=100000-"});
  EXPECT_FALSE(fs::exists(fs::path(destination) += ".neuf"));
}

// A 416 to every resume: the partial is dropped and the object fetched from
// its first byte, once per download.
TEST_P(TelechargerParTaille, un_416_a_la_reprise_repart_de_zero_une_fois) {
  serveur({json{{"type", "refuser_range"}}});
  test::ecrire_fichier(destination, objet.contenu.substr(0, 100'000));
  const auto resultat = telecharger();
  ASSERT_TRUE(resultat.has_value()) << resultat.error().texte;
  EXPECT_EQ(test::lire_fichier(destination), objet.contenu);
  EXPECT_EQ(compteur.load(), objet.taille);
  EXPECT_EQ(plages(), (std::vector<std::string>{"bytes=100000-", ""}));

  // The fetch from zero is cut too: its partial meets the 416 again, which
  // now fails like any other answer.
  serveur({json{{"type", "refuser_range"}}, json{{"type", "couper"}, {"apres", 50'000}}});
  compteur = 0;
  test::ecrire_fichier(destination, objet.contenu.substr(0, 100'000));
  const auto coupe = telecharger();
  ASSERT_FALSE(coupe.has_value());
  EXPECT_EQ(coupe.error().texte, "telechargement : erreur 416 Range Not Satisfiable");
  EXPECT_EQ(plages(), (std::vector<std::string>{"bytes=100000-", "", "bytes=50000-", "bytes=50000-",
                                                "bytes=50000-", "bytes=50000-"}));
  EXPECT_EQ(test::lire_fichier(destination), objet.contenu.substr(0, 50'000));
}

// A link cut every 30 kB: each attempt brings bytes, so none counts among the
// four and the download ends in one call.
TEST_P(TelechargerParTaille, une_coupure_qui_avance_ne_compte_pas_comme_un_echec) {
  serveur({json{{"type", "couper"}, {"apres", 30'000}}});
  const auto resultat = telecharger();
  ASSERT_TRUE(resultat.has_value()) << resultat.error().texte;
  EXPECT_EQ(test::lire_fichier(destination), objet.contenu);
  EXPECT_EQ(compteur.load(), objet.taille);
  std::vector<std::string> attendues;
  for (std::size_t debut = 0; debut < objet.taille; debut += 30'000)
    attendues.push_back(debut == 0 ? "" : "bytes=" + std::to_string(debut) + "-");
  EXPECT_EQ(plages(), attendues);
}

// A 206 whose range starts elsewhere than asked is never appended.
TEST_P(TelechargerParTaille, une_plage_qui_ne_commence_pas_a_la_reprise_est_refusee) {
  const std::string debut = objet.contenu.substr(0, 100'000);
  const struct {
    const char* nom;
    json panne;
    bool reussit;
  } cas[] = {
      {"une_fois", json{{"type", "decaler_plage"}, {"debut", 0}, {"fois", 1}}, true},
      {"toujours", json{{"type", "decaler_plage"}, {"debut", 40'000}}, false},
  };
  for (const auto& [nom, panne, reussit] : cas) {
    SCOPED_TRACE(nom);
    serveur({panne});
    compteur = 0;
    test::ecrire_fichier(destination, debut);
    const auto resultat = telecharger();
    if (reussit) {
      ASSERT_TRUE(resultat.has_value()) << resultat.error().texte;
      EXPECT_EQ(test::lire_fichier(destination), objet.contenu);
      EXPECT_EQ(plages(), std::vector<std::string>(2, "bytes=100000-"));
    } else {
      ASSERT_FALSE(resultat.has_value());
      EXPECT_EQ(resultat.error().texte,
                "telechargement : reponse invalide a la reprise (plage a partir de 40000 au lieu "
                "de 100000)");
      EXPECT_EQ(test::lire_fichier(destination), debut);
      EXPECT_EQ(plages(), std::vector<std::string>(4, "bytes=100000-"));
    }
  }
}

TEST_F(TelechargerFichier, annule_avant_tout_sans_requete) {
  serveur();
  annulation = true;
  const auto resultat = telecharger();
  ASSERT_FALSE(resultat.has_value());
  EXPECT_EQ(resultat.error().texte, "annule");
  EXPECT_TRUE(plages().empty());
}

TEST_P(TelechargerParTaille, annule_pendant_le_corps_et_garde_le_partiel) {
  serveur({json{{"type", "lent"}, {"morceau", 4096}, {"pause", 0.02}}});
  std::jthread annuleur([&](std::stop_token arret) {
    while (!arret.stop_requested() && compteur.load() < 20'000) std::this_thread::sleep_for(5ms);
    annulation = true;
  });
  const auto resultat = telecharger();
  ASSERT_FALSE(resultat.has_value());
  EXPECT_EQ(resultat.error().texte, "annule");
  EXPECT_EQ(plages().size(), 1u);
  const auto garde = fs::file_size(destination);
  EXPECT_GE(garde, 20'000u);
  EXPECT_LT(garde, objet.taille);
  EXPECT_EQ(test::lire_fichier(destination), objet.contenu.substr(0, garde));
}

INSTANTIATE_TEST_SUITE_P(Corps, TelechargerParTaille, tailles_corps, nom_taille);

TEST_F(TelechargerFichier, objet_vide_cree_sans_requete) {
  serveur();
  const std::string vide_sha = sha256_hex("");
  const auto resultat =
      telecharger_fichier(client, vide_sha, destination, compteur, annulation, 0, parametres);
  ASSERT_TRUE(resultat.has_value()) << resultat.error().texte;
  EXPECT_TRUE(fs::exists(destination));
  EXPECT_EQ(fs::file_size(destination), 0u);
  EXPECT_TRUE(serveur_->requetes().empty());

  // An empty file whose digest is not the one asked for is refused.
  const auto faux = telecharger_fichier(client, objet.sha256, racine / "autre", compteur,
                                        annulation, 0, parametres);
  ASSERT_FALSE(faux.has_value());
  EXPECT_EQ(faux.error().texte,
            "fichier corrompu pendant le telechargement (0 octets recus sur 0)");
}

// Large objects are written and hashed on a thread of their own.
TEST_F(TelechargerFichier, grand_objet_reprend_apres_une_coupure) {
  objet = test::ajouter_objet(depot, test::octets_aleatoires(5'500'000, 9));
  serveur({json{{"type", "couper"}, {"apres", 2'500'000}, {"fois", 1}}});
  const auto resultat = telecharger();
  ASSERT_TRUE(resultat.has_value()) << resultat.error().texte;
  EXPECT_EQ(test::lire_fichier(destination), objet.contenu);
  EXPECT_EQ(compteur.load(), objet.taille);
  EXPECT_EQ(plages(), (std::vector<std::string>{"", "bytes=2500000-"}));
}

TEST_F(TelechargerFichier, signale_une_ecriture_impossible) {
  serveur();
  const auto petit = test::ajouter_objet(depot, test::octets_aleatoires(100'000, 4));
  const auto grand = test::ajouter_objet(depot, test::octets_aleatoires(5'000'000, 3));
  // Every write past 50 kB fails, as on a full disk.
  const test::LimiteTailleFichiers limite(50'000);
  for (const test::Objet& o : {petit, objet, grand}) {
    SCOPED_TRACE(o.taille);
    const auto resultat = telecharger_fichier(client, o.sha256, destination, compteur, annulation,
                                              o.taille, parametres);
    ASSERT_FALSE(resultat.has_value());
    EXPECT_EQ(
        resultat.error().texte,
        "ecriture : " + texte_erreur_systeme(std::make_error_code(std::errc::file_too_large)));
    // Whichever thread wrote the body, a failed write is one more failed attempt.
    EXPECT_EQ(serveur_->requetes_objet(o.sha256).size(), 4u);
  }
}

// A partial file that is a link to a file elsewhere, or a FIFO, is neither
// resumed nor written through: the download starts from nothing in a file of
// its own. Each case runs in a child with a bound, which a wait on the FIFO
// would pass.
TEST_P(TelechargerParTaille, un_partiel_lie_ou_special_repart_de_zero) {
  serveur();
  const fs::path dehors = racine / "dehors";
  // The start of the object: resuming from it would look right.
  const std::string debut = objet.contenu.substr(0, 100'000);
  for (const test::Plante plante : test::plantes_dehors) {
    SCOPED_TRACE(test::nom_plante(plante));
    test::ecrire_fichier(dehors, debut);
    fs::remove(destination);
    ASSERT_TRUE(test::planter(plante, destination, dehors));
    const auto avant = plages().size();
    const auto fin = test::dans_un_enfant([&] { return telecharger() ? 0 : 1; });
    EXPECT_TRUE(fin.a_fini) << "waited on the FIFO";
    EXPECT_EQ(fin.code, 0);
    EXPECT_EQ(test::lire_fichier(dehors), debut);
    if (!fs::is_regular_file(fs::symlink_status(destination))) {
      ADD_FAILURE() << "not a file of its own";
      continue;
    }
    EXPECT_EQ(fs::hard_link_count(destination), 1u);
    EXPECT_EQ(test::lire_fichier(destination), objet.contenu);
    const auto toutes = plages();
    EXPECT_EQ(
        std::vector<std::string>(toutes.begin() + static_cast<std::ptrdiff_t>(avant), toutes.end()),
        std::vector<std::string>{""});
  }
}

// A placing that fails ends the download: the object was whole, another
// request would fetch the same bytes.
TEST_F(TelechargerFichier, un_placement_refuse_finit_sans_autre_essai) {
  serveur();
  const auto petit = test::ajouter_objet(depot, test::octets_aleatoires(100'000, 4));
  for (const test::Objet& o : {petit, objet}) {
    SCOPED_TRACE(o.taille);
    std::atomic<int> placements{0};
    Telechargements pilote(client, compteur, annulation, parametres);
    pilote.ajouter(0, {o.sha256, racine / o.sha256, o.taille, true,
                       [&placements](std::uint64_t) -> Resultat<std::uint64_t> {
                         ++placements;
                         return Echec("place refusee");
                       }});
    std::optional<Resultat<std::uint64_t>> fin;
    while (pilote.actif())
      for (auto& [id, resultat] : pilote.avancer(std::nullopt)) fin = std::move(resultat);
    ASSERT_TRUE(fin && !*fin);
    EXPECT_EQ(fin->error().texte, "place refusee");
    EXPECT_EQ(placements.load(), 1);
    EXPECT_EQ(serveur_->requetes_objet(o.sha256).size(), 1u);
  }
}

TEST_F(TelechargerFichier, serveur_injoignable) {
  definir_env("VORNAL_ADRESSE", "http://127.0.0.1:1");
  const auto resultat = telecharger();
  ASSERT_FALSE(resultat.has_value());
  EXPECT_TRUE(resultat.error().texte.starts_with("connexion : ")) << resultat.error().texte;
}

TEST_F(TelechargerFichier, plusieurs_a_la_fois_sur_une_poignee) {
  serveur({json{{"type", "lent"}, {"morceau", 65536}, {"pause", 0.01}}});
  std::vector<test::Objet> objets;
  for (unsigned i = 0; i < 6; ++i)
    objets.push_back(test::ajouter_objet(depot, test::octets_aleatoires(100'000 + i, i)));
  Telechargements pilote(client, compteur, annulation, parametres);
  for (std::size_t i = 0; i < objets.size(); ++i)
    pilote.ajouter(
        i, {objets[i].sha256, racine / ("o" + std::to_string(i)), objets[i].taille, false, {}});
  std::size_t finis = 0;
  while (pilote.actif()) {
    for (auto& [id, resultat] : pilote.avancer(std::nullopt)) {
      ASSERT_TRUE(resultat.has_value()) << resultat.error().texte;
      EXPECT_EQ(test::lire_fichier(racine / ("o" + std::to_string(id))), objets[id].contenu);
      ++finis;
    }
  }
  EXPECT_EQ(finis, objets.size());
}

// A queue is taken from only as slots free up, up to the transfer limit.
TEST_F(TelechargerFichier, prend_dans_la_file_jusqu_a_la_limite) {
  serveur();
  std::vector<test::Objet> objets;
  for (unsigned i = 0; i < 5; ++i)
    objets.push_back(test::ajouter_objet(depot, test::octets_aleatoires(1000 + i, 20 + i)));
  parametres.transferts_max = 2;
  Telechargements pilote(client, compteur, annulation, parametres);
  std::size_t donnes = 0;
  pilote.alimenter([&]() -> std::optional<std::pair<std::size_t, DemandeTelechargement>> {
    if (donnes == objets.size()) return std::nullopt;
    const std::size_t n = donnes++;
    const test::Objet& o = objets[n];
    return std::pair{n, DemandeTelechargement{
                            o.sha256, racine / ("o" + std::to_string(n)), o.taille, false, {}}};
  });
  // A deadline already past: the slots are filled, nothing is driven.
  EXPECT_TRUE(pilote.avancer(Telechargements::Horloge::now()).empty());
  EXPECT_EQ(donnes, 2u);
  std::vector<std::size_t> finis;
  while (pilote.actif()) {
    for (auto& [id, resultat] : pilote.avancer(std::nullopt)) {
      ASSERT_TRUE(resultat.has_value()) << resultat.error().texte;
      EXPECT_EQ(test::lire_fichier(racine / ("o" + std::to_string(id))), objets[id].contenu);
      finis.push_back(id);
    }
    EXPECT_LE(donnes - finis.size(), 2u);
  }
  std::ranges::sort(finis);
  EXPECT_EQ(finis, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace vornal
