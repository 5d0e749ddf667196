#include "maj/classement.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include "maj/empreinte.hpp"
#include "outils/bac_a_sable.hpp"
#include "plateforme/disque.hpp"

namespace vornal {
namespace {

namespace fs = std::filesystem;

class ClasserFichiers : public test::BacASable {
 protected:
  void SetUp() override {
    BacASable::SetUp();
    dossier = racine / "Vornal";
  }

  // A file on disk with the record's entry proving it.
  Fichier poser(const std::string& chemin, const std::string& contenu) {
    test::ecrire_fichier(dossier / chemin, contenu);
    Fichier f{chemin, contenu.size(), sha256_hex(contenu)};
    indexes[chemin] = Indexe{f.taille, modif_fichier(dossier / chemin), f.sha256};
    return f;
  }

  static std::vector<std::string> chemins(const ListeFichiers& fichiers) {
    std::vector<std::string> resultat;
    for (const Fichier* f : fichiers) resultat.push_back(f->chemin);
    return resultat;
  }

  static ListeFichiers pointeurs(const std::vector<Fichier>& fichiers) {
    ListeFichiers resultat;
    for (const Fichier& f : fichiers) resultat.push_back(&f);
    return resultat;
  }

  fs::path dossier;
  std::unordered_map<std::string, Indexe> indexes;
};

TEST_F(ClasserFichiers, trie_chaque_cas_en_ordre_du_manifeste) {
  const Fichier prouve = poser("jeu/prouve.bin", "abc");
  Fichier autre_temps = poser("jeu/temps.bin", "def");
  indexes["jeu/temps.bin"].modif += 1;
  Fichier autre_empreinte = poser("jeu/empreinte.bin", "ghi");
  autre_empreinte.sha256 = sha256_hex("xyz");
  Fichier sans_entree = poser("jeu/sans_entree.bin", "jkl");
  indexes.erase("jeu/sans_entree.bin");
  Fichier mauvaise_taille = poser("jeu/taille.bin", "mnop");
  mauvaise_taille.taille = 3;
  const Fichier absent{"jeu/absent.bin", 3, sha256_hex("abs")};
  fs::create_directories(dossier / "jeu/dossier.bin");
  const Fichier dossier_a_la_place{"jeu/dossier.bin", 0, sha256_hex("")};
  const Fichier lien = poser("jeu/lien.bin", "abc");
  fs::remove(dossier / "jeu/lien.bin");
  fs::create_symlink(dossier / "jeu/prouve.bin", dossier / "jeu/lien.bin");
  const Fichier refuse{"../hors.bin", 3, sha256_hex("abc")};

  const std::vector<Fichier> manifeste{
      prouve,          autre_temps, autre_empreinte,    sans_entree,
      mauvaise_taille, absent,      dossier_a_la_place, lien,
      refuse};
  const Classement c = classer_fichiers(dossier, manifeste, indexes, false);
  EXPECT_EQ(chemins(c.a_telecharger),
            (std::vector<std::string>{"jeu/taille.bin", "jeu/absent.bin", "jeu/dossier.bin",
                                      "jeu/lien.bin"}));
  EXPECT_EQ(chemins(c.a_verifier), (std::vector<std::string>{"jeu/temps.bin", "jeu/empreinte.bin",
                                                             "jeu/sans_entree.bin"}));

  // With the folder's record read meanwhile, and the list cut at every
  // length: the same lists in the same order.
  EtatLocal ecrit;
  ecrit.build = 3;
  for (const auto& [chemin, indexe] : indexes) ecrit.fichiers[chemin] = indexe;
  ASSERT_TRUE(ecrire_etat_local(dossier, ecrit));
  for (std::size_t n = 0; n <= manifeste.size(); ++n) {
    SCOPED_TRACE(n);
    const std::vector<Fichier> debut(manifeste.begin(), manifeste.begin() + n);
    EtatLocal lu;
    const Classement d = lire_et_classer(dossier, debut, false, lu);
    EXPECT_EQ(lu, ecrit);
    const Classement attendu = classer_fichiers(dossier, debut, indexes, false);
    EXPECT_EQ(chemins(d.a_telecharger), chemins(attendu.a_telecharger));
    EXPECT_EQ(chemins(d.a_verifier), chemins(attendu.a_verifier));
  }
}

TEST_F(ClasserFichiers, reparer_ne_prouve_rien) {
  const Fichier a = poser("jeu/a.bin", "aaa");
  const Fichier b = poser("jeu/b.bin", "bbbb");
  const std::vector<Fichier> manifeste{a, b};
  const Classement c = classer_fichiers(dossier, manifeste, indexes, true);
  EXPECT_TRUE(c.a_telecharger.empty());
  EXPECT_EQ(chemins(c.a_verifier), (std::vector<std::string>{"jeu/a.bin", "jeu/b.bin"}));
}

TEST_F(ClasserFichiers, verifie_et_renvoie_les_fichiers_faux_ou_illisibles) {
  const Fichier bon = poser("jeu/bon.bin", std::string(3'000'000, 'b'));
  Fichier faux = poser("jeu/faux.bin", "contenu");
  faux.sha256 = sha256_hex("autre");
  fs::create_directories(dossier / "jeu/illisible.bin");
  const Fichier illisible{"jeu/illisible.bin", 0, sha256_hex("")};
  const Fichier refuse{"../hors.bin", 3, sha256_hex("abc")};
  std::atomic<bool> annulation{false};
  Compteurs compteurs;
  const auto v =
      verifier_fichiers(dossier, {&bon, &faux, &illisible, &refuse}, annulation, compteurs);
  ASSERT_TRUE(v.has_value()) << v.error().texte;
  EXPECT_EQ(chemins(v->a_telecharger),
            (std::vector<std::string>{"jeu/faux.bin", "jeu/illisible.bin"}));
  ASSERT_EQ(v->verifies.size(), 1u);
  EXPECT_EQ(v->verifies[0].first->chemin, "jeu/bon.bin");
  EXPECT_EQ(v->verifies[0].second,
            (Indexe{bon.taille, modif_fichier(dossier / bon.chemin), bon.sha256}));
  EXPECT_EQ(compteurs.fichiers_faits.load(), 3u);  // the refused path is not counted
  EXPECT_EQ(compteurs.octets_faits.load(), 3'000'000u + 7u);
}

TEST_F(ClasserFichiers, annulation_ne_rend_rien) {
  const Fichier a = poser("jeu/a.bin", "aaa");
  std::atomic<bool> annulation{true};
  Compteurs compteurs;
  const auto v = verifier_fichiers(dossier, {&a}, annulation, compteurs);
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().texte, "annule");
}

// Waits until the condition holds; false after a minute (a broken job must
// fail the test, not hang it). Nothing is timed.
bool attendre_que(const std::function<bool()>& condition) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limite) return false;
    std::this_thread::yield();
  }
  return true;
}

constexpr std::size_t mio = 1 << 20;

TEST_F(ClasserFichiers, plusieurs_ouvriers_rendent_les_listes_dans_l_ordre_de_la_liste) {
  // The first file is the largest: with several workers it ends last, so
  // results taken in the order they end would come out of order.
  const struct {
    const char* nom;
    std::size_t faux;  // position of the wrong file
    bool illisible;    // a folder in its place, else another digest
  } cas[] = {{"premier", 0, false},         {"milieu", 3, false},
             {"dernier", 6, false},         {"premier_illisible", 0, true},
             {"milieu_illisible", 3, true}, {"dernier_illisible", 6, true}};
  std::vector<Fichier> fichiers;
  for (std::size_t i = 0; i < 7; ++i)
    fichiers.push_back(
        poser("jeu/f" + std::to_string(i) + ".bin",
              std::string(i == 0 ? 12 * mio : 1000 + i, static_cast<char>('a' + i))));
  std::uint64_t total = 0;
  for (const Fichier& f : fichiers) total += f.taille;
  for (const auto& [nom, faux, illisible] : cas) {
    SCOPED_TRACE(nom);
    std::vector<Fichier> liste = fichiers;
    const fs::path cible = dossier / liste[faux].chemin;
    if (illisible) {
      fs::rename(cible, dossier / "a_cote");
      fs::create_directory(cible);
    } else {
      liste[faux].sha256 = sha256_hex("autre");
    }
    std::vector<std::string> attendus;
    for (std::size_t i = 0; i < liste.size(); ++i)
      if (i != faux) attendus.push_back(liste[i].chemin);
    std::atomic<bool> annulation{false};
    Compteurs compteurs;
    const auto v = verifier_fichiers(dossier, pointeurs(liste), annulation, compteurs, 4);
    ASSERT_TRUE(v.has_value()) << v.error().texte;
    EXPECT_EQ(chemins(v->a_telecharger), (std::vector<std::string>{liste[faux].chemin}));
    std::vector<std::string> verifies;
    for (const auto& [f, indexe] : v->verifies) {
      const std::string& chemin = f->chemin;
      verifies.push_back(chemin);
      EXPECT_EQ(indexe, (Indexe{indexes[chemin].taille, modif_fichier(dossier / chemin),
                                indexes[chemin].sha256}));
    }
    EXPECT_EQ(verifies, attendus);
    EXPECT_EQ(compteurs.fichiers_faits.load(), 7u);
    EXPECT_EQ(compteurs.octets_faits.load(), illisible ? total - liste[faux].taille : total);
    if (illisible) {
      fs::remove(cible);
      fs::rename(dossier / "a_cote", cible);
    }
  }
}

TEST_F(ClasserFichiers, annulation_pendant_plusieurs_lectures_paralleles) {
  // Each file is a pipe the test feeds: four workers each wait in a read of
  // their own until it writes, so the flag is raised while all four hash.
  constexpr std::size_t nombre = 4;
  std::vector<Fichier> liste;
  fs::create_directories(dossier / "jeu");
  for (std::size_t i = 0; i < nombre; ++i) {
    const std::string chemin = "jeu/tube" + std::to_string(i);
    ASSERT_EQ(::mkfifo((dossier / chemin).c_str(), 0600), 0);
    liste.push_back({chemin, 2 * mio, sha256_hex("quelconque")});
  }
  const auto ancien_sigpipe =
      std::signal(SIGPIPE, SIG_IGN);  // a worker that stopped closes its end
  std::atomic<bool> annulation{false};
  Compteurs compteurs;
  std::optional<Resultat<Verification>> resultat;
  std::atomic<bool> fini{false};
  std::thread travail([&] {
    resultat = verifier_fichiers(dossier, pointeurs(liste), annulation, compteurs, nombre);
    fini = true;
  });
  std::vector<int> tubes;
  for (const Fichier& f : liste) {
    int fd = -1;
    // Open for writing succeeds once a worker holds the other end.
    EXPECT_TRUE(attendre_que([&] {
      fd = ::open((dossier / f.chemin).c_str(), O_WRONLY | O_NONBLOCK);
      return fd >= 0;
    })) << f.chemin
        << " n'est pas ouvert par un ouvrier";
    if (fd < 0) break;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    tubes.push_back(fd);
  }
  const std::string bloc(mio, 'x');
  const auto ecrire_partout = [&] {
    for (const int fd : tubes) {
      std::size_t ecrit = 0;
      while (ecrit < bloc.size()) {
        const ssize_t n = ::write(fd, bloc.data() + ecrit, bloc.size() - ecrit);
        if (n <= 0) break;
        ecrit += static_cast<std::size_t>(n);
      }
    }
  };
  if (tubes.size() == nombre) {
    ecrire_partout();
    EXPECT_TRUE(attendre_que([&] { return compteurs.octets_faits.load() == nombre * mio; }));
    annulation = true;
    // One more buffer each: every worker then sees the flag before its next
    // read, which would otherwise wait for the end of the pipe.
    ecrire_partout();
    EXPECT_TRUE(attendre_que([&] { return fini.load(); })) << "l'annulation n'est pas vue";
  }
  // Nothing may stay waiting: a pipe no worker opened is opened here (a
  // worker blocked in its open goes on) and replaced by an empty file, then
  // every end closes (a worker waiting in a read sees the end of the pipe).
  std::vector<int> ouverts = tubes;
  for (const Fichier& f : liste)
    if (const int fd = ::open((dossier / f.chemin).c_str(), O_RDWR | O_NONBLOCK); fd >= 0)
      ouverts.push_back(fd);
  for (const Fichier& f : liste) {
    fs::remove(dossier / f.chemin);
    test::ecrire_fichier(dossier / f.chemin, "");
  }
  for (const int fd : ouverts) ::close(fd);
  travail.join();
  std::signal(SIGPIPE, ancien_sigpipe);
  ASSERT_TRUE(resultat.has_value());
  ASSERT_FALSE(resultat->has_value());
  EXPECT_EQ(resultat->error().texte, "annule");
  // At most one more buffer each after the flag was raised.
  EXPECT_GE(compteurs.octets_faits.load(), nombre * mio);
  EXPECT_LE(compteurs.octets_faits.load(), 2 * nombre * mio);
  EXPECT_EQ(compteurs.fichiers_faits.load(), 0u);
}

TEST_F(ClasserFichiers, les_octets_faits_ne_passent_jamais_le_total) {
  // Two files grew after the classification took their size: read no
  // further than it, and wrong.
  std::vector<Fichier> liste;
  for (std::size_t i = 0; i < 6; ++i)
    liste.push_back(poser("jeu/g" + std::to_string(i) + ".bin", std::string((i + 1) * mio, 'g')));
  for (const std::size_t i : {1u, 4u}) {
    test::ecrire_fichier(dossier / liste[i].chemin, std::string((i + 1) * mio + 3 * mio + 17, 'g'));
    liste[i].sha256 = sha256_hex(std::string((i + 1) * mio, 'g'));  // the old content's digest
  }
  std::uint64_t total = 0;
  for (const Fichier& f : liste) total += f.taille;
  std::atomic<bool> annulation{false};
  Compteurs compteurs;
  std::atomic<bool> fini{false};
  std::uint64_t plus_haut = 0;
  std::thread releve([&] {
    while (!fini.load()) plus_haut = std::max(plus_haut, compteurs.octets_faits.load());
  });
  const auto v = verifier_fichiers(dossier, pointeurs(liste), annulation, compteurs, 4);
  fini = true;
  releve.join();
  ASSERT_TRUE(v.has_value()) << v.error().texte;
  EXPECT_EQ(chemins(v->a_telecharger), (std::vector<std::string>{"jeu/g1.bin", "jeu/g4.bin"}));
  EXPECT_EQ(v->verifies.size(), 4u);
  EXPECT_LE(plus_haut, total);
  EXPECT_LE(compteurs.octets_faits.load(), total);
  EXPECT_EQ(compteurs.fichiers_faits.load(), 6u);
}

TEST_F(ClasserFichiers, un_seul_ouvrier_sur_un_disque_qui_tourne) {
  // A fake sysfs naming the sandbox's device, its disk turning or not.
  struct stat infos {};
  ASSERT_EQ(::stat(racine.c_str(), &infos), 0);
  const std::string numero =
      std::to_string(major(infos.st_dev)) + ":" + std::to_string(minor(infos.st_dev));
  const std::size_t tous = std::min<std::size_t>(4, plateforme::processeurs_utilisables());
  for (const auto& [rotational, attendu] : {std::pair{"1\n", std::size_t{1}}, {"0\n", tous}}) {
    SCOPED_TRACE(rotational);
    const fs::path sysfs = racine / "sysfs" / (rotational[0] == '1' ? "tourne" : "fixe");
    test::ecrire_fichier(sysfs / "devices" / "sda" / "queue" / "rotational", rotational);
    fs::create_directories(sysfs / "dev" / "block");
    fs::create_symlink("../../devices/sda", sysfs / "dev" / "block" / numero);
    EXPECT_EQ(ouvriers_verification(racine, sysfs), attendu);
  }
}

}  // namespace
}  // namespace vornal
