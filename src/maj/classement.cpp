#include "maj/classement.hpp"

#include <cstdio>
#include <memory>
#include <system_error>

#include "maj/chemins_installes.hpp"
#include "maj/empreinte.hpp"
#include "maj/tampon_lecture.hpp"
#include "plateforme/fichiers.hpp"

namespace vornal {

namespace fs = std::filesystem;

namespace {

struct FermeFichier {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Whether the record proves the file without reading it.
bool prouve(const Fichier& f, const plateforme::Attributs& a,
            const std::unordered_map<std::string, Indexe>& indexes) {
  const auto it = indexes.find(f.chemin);
  if (it == indexes.end()) return false;
  const Indexe& i = it->second;
  return i.taille == a.taille && i.sha256 == f.sha256 && i.modif == a.modif;
}

}  // namespace

Classement classer_fichiers(const fs::path& dossier, const std::vector<Fichier>& fichiers,
                            const std::unordered_map<std::string, Indexe>& indexes, bool reparer) {
  Classement classement;
  for (const Fichier& f : fichiers) {
    const auto chemin = chemin_installe(dossier, f.chemin);
    if (!chemin) continue;
    // A link is not taken for the file it points to: the download replaces it.
    const auto a = plateforme::attributs(*chemin);
    if (!a || a->genre != plateforme::Attributs::Genre::fichier || a->taille != f.taille) {
      classement.a_telecharger.push_back(f);
      continue;
    }
    if (!reparer && prouve(f, *a, indexes)) continue;
    classement.a_verifier.push_back(f);
  }
  return classement;
}

Resultat<Verification> verifier_fichiers(const fs::path& dossier, std::vector<Fichier> a_verifier,
                                         const std::atomic<bool>& annulation, Compteurs& compteurs) {
  Verification resultat;
  const auto tampon = std::make_unique_for_overwrite<TamponLecture>();
  for (Fichier& f : a_verifier) {
    const auto chemin = chemin_installe(dossier, f.chemin);
    if (!chemin) continue;
    bool lisible = true;
    Sha256 empreinte;
    {
      std::unique_ptr<std::FILE, FermeFichier> fichier(std::fopen(chemin->c_str(), "rb"));
      lisible = static_cast<bool>(fichier);
      while (lisible) {
        if (annulation.load()) return Echec("annule");
        const std::size_t lu = std::fread(tampon->octets, 1, TamponLecture::taille, fichier.get());
        if (lu == 0 && std::ferror(fichier.get())) {
          lisible = false;
          break;
        }
        if (lu == 0) break;
        empreinte.ajouter(tampon->octets, lu);
        compteurs.octets_faits.fetch_add(lu, std::memory_order_relaxed);
      }
    }
    if (lisible && empreinte.terminer() == f.sha256) {
      Indexe indexe{f.taille, modif_fichier(*chemin), f.sha256};
      resultat.verifies.emplace_back(std::move(f.chemin), std::move(indexe));
    } else {
      resultat.a_telecharger.push_back(std::move(f));
    }
    compteurs.fichiers_faits.fetch_add(1, std::memory_order_relaxed);
  }
  return resultat;
}

}  // namespace vornal
