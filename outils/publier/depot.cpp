/*
 * Publishes a game folder as a content-addressed depot. publier first checks the optional launcher
 * with prouver_lanceur, then lister collects the game's regular files and deposer copies each into
 * fichiers/ under its SHA-256 name, counting sizes and new objects in the shared Bilan. The
 * manifest built from those entries is serialised compactly and checked with controler_manifeste;
 * only then are manifeste.json and its signature written into canal/stable through
 * ecrire_par_renommage, so a failure before that point leaves the published manifest as it was.
 */
#include "depot.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <sstream>
#include <vector>

#include "json/ecriture.hpp"
#include "json/lecture.hpp"
#include "maj/chemins_installes.hpp"
#include "maj/empreinte.hpp"
#include "maj/manifeste.hpp"
#include "maj/manifeste_signe.hpp"
#include "maj/preuve_lanceur.hpp"
#include "base/texte_utf8.hpp"

namespace vornal::publier {

namespace fs = std::filesystem;

namespace {

Echec echec_systeme(const fs::path& chemin, const std::error_code& erreur) {
  return Echec(chemin.string() + " : " + texte_erreur_systeme(erreur));
}

struct Objet {
  std::uint64_t taille = 0;
  std::string sha256;
};

// Hashes the file while copying it into the depot, then names the copy by
// its digest; an object already there is kept as it is.
Resultat<Objet> deposer(const fs::path& source, const fs::path& objets, Bilan& bilan) {
  std::ifstream entree(source, std::ios::binary);
  if (!entree) return Echec("impossible de lire " + source.string());
  // The final name depends on the digest, known only after the whole file has passed through, so
  // the copy is first written under this fixed temporary name.
  const fs::path provisoire = objets / ".depot.tmp";
  std::ofstream sortie(provisoire, std::ios::binary | std::ios::trunc);
  if (!sortie) return Echec("impossible d'ecrire " + provisoire.string());
  Sha256 calcul;
  Objet objet;
  std::vector<char> tampon(1 << 20);
  while (entree) {
    entree.read(tampon.data(), static_cast<std::streamsize>(tampon.size()));
    const auto lus = entree.gcount();
    // gcount gives the bytes of the last, possibly short, read: a 2.5 MiB file goes through as 1
    // MiB, 1 MiB and 0.5 MiB, then a read of zero bytes ends the loop.
    if (lus <= 0) break;
    calcul.ajouter(tampon.data(), static_cast<std::size_t>(lus));
    sortie.write(tampon.data(), lus);
    objet.taille += static_cast<std::uint64_t>(lus);
  }
  if (entree.bad()) return Echec("impossible de lire " + source.string());
  sortie.close();
  if (!sortie) return Echec("impossible d'ecrire " + provisoire.string());
  objet.sha256 = calcul.terminer();
  const fs::path final_ = objets / objet.sha256;
  std::error_code erreur;
  // The same digest names the same content, so the fresh copy is dropped and nouveaux is not
  // counted: a file left unchanged since an earlier build adds nothing to the depot.
  if (fs::exists(final_, erreur)) {
    fs::remove(provisoire, erreur);
  } else {
    fs::rename(provisoire, final_, erreur);
    if (erreur) return echec_systeme(final_, erreur);
    ++bilan.nouveaux;
  }
  return objet;
}

// The game's files in manifest form, sorted; the server's saves and logs
// belong to the players and are never published.
Resultat<std::vector<std::string>> lister(const fs::path& dossier) {
  std::vector<std::string> chemins;
  for (const char* racine : {"jeu", "python", "serveur"}) {
    const fs::path base = dossier / racine;
    std::error_code erreur;
    if (!fs::exists(base, erreur)) continue;
    fs::recursive_directory_iterator it(base, erreur), fin;
    if (erreur) return echec_systeme(base, erreur);
    // increment with an error_code rather than ++, so an unreadable folder comes back as an Echec
    // instead of an exception.
    for (; it != fin; it.increment(erreur)) {
      if (erreur) return echec_systeme(it->path(), erreur);
      const std::string relatif = fs::relative(it->path(), dossier).generic_string();
      // Matched before the regular-file test so that disable_recursion_pending skips everything
      // below these folders; the folders themselves are not regular files and are never listed.
      if (relatif == "serveur/saves" || relatif == "serveur/logs") {
        it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file(erreur)) continue;
      if (!utf8_valide(relatif)) return Echec("nom de fichier qui n'est pas de l'UTF-8 : " + relatif);
      // Each path must also pass the launcher's own chemin_installe check, so a name the launcher
      // would refuse to install is refused here.
      if (auto accepte = chemin_installe("/", relatif); !accepte) return Echec(accepte.error());
      chemins.push_back(relatif);
    }
  }
  // Sorted so that the manifest lists the files in one order whatever order the directory walk
  // produced.
  std::sort(chemins.begin(), chemins.end());
  return chemins;
}

Resultat<std::string> lire_texte(const fs::path& chemin) {
  std::ifstream entree(chemin, std::ios::binary);
  if (!entree) return Echec("impossible de lire " + chemin.string());
  std::ostringstream contenu;
  contenu << entree.rdbuf();
  return contenu.str();
}

Resultat<std::vector<Note>> lire_notes(const fs::path& chemin) {
  auto texte = lire_texte(chemin);
  if (!texte) return Echec(texte.error());
  auto notes = json::lire_document<std::vector<Note>>(*texte);
  if (!notes) return Echec("notes illisibles : " + notes.error().texte);
  return notes;
}

Resultat<void> ecrire_par_renommage(const fs::path& chemin, const std::string& contenu) {
  // Written whole to a .tmp file first and then renamed over the target, so a reader sees either
  // the old file or the new one.
  const fs::path provisoire = chemin.string() + ".tmp";
  {
    std::ofstream sortie(provisoire, std::ios::binary | std::ios::trunc);
    sortie << contenu;
    sortie.close();
    if (!sortie) return Echec("impossible d'ecrire " + provisoire.string());
  }
  std::error_code erreur;
  fs::rename(provisoire, chemin, erreur);
  if (erreur) return echec_systeme(chemin, erreur);
  return {};
}

}  // namespace

Resultat<Bilan> publier(const Publication& p, const CleSecrete& cle) {
  Bilan bilan;
  std::error_code erreur;
  if (!fs::is_directory(p.dossier_jeu, erreur)) return Echec("dossier du jeu introuvable : " + p.dossier_jeu.string());
  // The launchers that receive it run it so before they let it replace them.
  if (p.lanceur) {
    // The launcher is run under a ten-second limit; a launcher that does not answer with the given
    // version stops the publication before anything is deposited.
    if (auto preuve = prouver_lanceur(*p.lanceur, p.version_lanceur, std::chrono::seconds(10)); !preuve) {
      return Echec("--version-lanceur " + p.version_lanceur + " refuse pour " + p.lanceur->string() + " : " +
                   preuve.error().texte);
    }
  }
  const fs::path objets = p.depot / "fichiers";
  const fs::path canal = p.depot / "canal/stable";
  fs::create_directories(objets, erreur);
  if (erreur) return echec_systeme(objets, erreur);

  Manifeste manifeste;
  manifeste.format = 1;
  manifeste.build = p.build;
  manifeste.patch = p.patch;
  manifeste.publie = p.publie;
  auto chemins = lister(p.dossier_jeu);
  if (!chemins) return Echec(chemins.error());
  for (const std::string& chemin : *chemins) {
    auto objet = deposer(p.dossier_jeu / chemin, objets, bilan);
    if (!objet) return Echec(objet.error());
    // bilan.octets sums every file's size, including objects the depot already held, whereas
    // nouveaux counts only new ones.
    manifeste.fichiers.push_back({chemin, objet->taille, objet->sha256});
    bilan.octets += objet->taille;
  }
  bilan.fichiers = manifeste.fichiers.size();
  if (p.lanceur) {
    // The launcher becomes an object like the game's files but is counted in neither
    // bilan.fichiers nor bilan.octets.
    auto objet = deposer(*p.lanceur, objets, bilan);
    if (!objet) return Echec(objet.error());
    manifeste.lanceur = Lanceur{p.version_lanceur, objet->taille, objet->sha256};
  }
  if (p.notes) {
    auto notes = lire_notes(*p.notes);
    if (!notes) return Echec(notes.error());
    manifeste.notes = std::move(*notes);
  }
  if (p.comptes) manifeste.comptes = InfosComptes{*p.comptes};

  json::Ordonne document = json::vers_json(manifeste);
  // A null lanceur or comptes is removed from the document rather than written as null.
  for (const char* facultatif : {"lanceur", "comptes"}) {
    if (document[facultatif].is_null()) document.erase(facultatif);
  }
  // Compact: every start of the launcher fetches, checks and reads it whole,
  // and blanks would be a third of a large game's manifest.
  const std::string texte = json::texte_compact(document) + "\n";
  // What every launcher would refuse is refused here, by the same checks.
  if (auto controle = controler_manifeste(texte, p.limite_manifeste); !controle)
    return Echec("le lanceur refuserait ce manifeste : " + controle.error().texte);

  // The channel folder is created only after every check on the manifest has passed.
  fs::create_directories(canal, erreur);
  if (erreur) return echec_systeme(canal, erreur);
  if (auto ecrit = ecrire_par_renommage(canal / "manifeste.json", texte); !ecrit) return Echec(ecrit.error());
  // The signature covers exactly the bytes written to manifeste.json, trailing newline included.
  if (auto ecrit = ecrire_par_renommage(canal / "manifeste.sig", signer(texte, cle) + "\n"); !ecrit) {
    return Echec(ecrit.error());
  }
  return bilan;
}

}  // namespace vornal::publier
