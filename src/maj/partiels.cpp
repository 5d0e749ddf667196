#include "maj/partiels.hpp"

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

#include "plateforme/fichiers.hpp"

namespace vornal {

namespace fs = std::filesystem;

namespace {

struct NomPartiel {
  std::string sha256;
  std::size_t n = 0;
};

// "{64 hex}_{digits}.part", else nothing.
std::optional<NomPartiel> lire_nom(std::string_view nom) {
  constexpr std::string_view suffixe = ".part";
  if (nom.size() < 64 + 1 + 1 + suffixe.size() || nom[64] != '_' || !nom.ends_with(suffixe))
    return std::nullopt;
  const std::string_view chiffres = nom.substr(65, nom.size() - 65 - suffixe.size());
  NomPartiel lu{std::string(nom.substr(0, 64))};
  const auto [fin, erreur] =
      std::from_chars(chiffres.data(), chiffres.data() + chiffres.size(), lu.n);
  // The digits must name the position exactly as the engine writes it.
  if (erreur != std::errc() || fin != chiffres.data() + chiffres.size() ||
      std::to_string(lu.n) != chiffres) {
    return std::nullopt;
  }
  return lu;
}

}  // namespace

fs::path chemin_partiel(const fs::path& dossier, const EmpreinteCompacte& sha256, std::size_t n) {
  return dossier / (sha256.texte() + "_" + std::to_string(n) + ".part");
}

PartielsLaisses::PartielsLaisses(const fs::path& dossier, const std::vector<const Fichier*>& liste)
    : dossier_(dossier), liste_(liste) {
  // The folder first: it usually holds nothing, and then no object of a large
  // list is indexed at all.
  std::map<std::string, std::set<std::size_t>, std::less<>> sur_disque;
  std::error_code ec;
  for (fs::directory_iterator it(dossier, ec), fin; !ec && it != fin; it.increment(ec)) {
    if (auto lu = lire_nom(it->path().filename().string()))
      sur_disque[std::move(lu->sha256)].insert(lu->n);
  }
  // A missing folder holds nothing; one that failed part way may hold anything.
  liste_lue_ = !ec || ec == std::errc::no_such_file_or_directory;
  if (sur_disque.empty()) return;
  for (std::size_t n = 0; n < liste.size(); ++n) {
    std::string sha256 = liste[n]->sha256.texte();
    const auto trouve = sur_disque.find(sha256);
    if (trouve == sur_disque.end()) continue;
    positions_[sha256].insert(n);
    laisses_.try_emplace(std::move(sha256), trouve->second);
  }
}

std::optional<std::size_t> PartielsLaisses::choisir(const std::set<std::size_t>& autres,
                                                    std::size_t n) const {
  if (autres.contains(n)) return n;  // its own is there
  const EmpreinteCompacte& sha256 = liste_[n]->sha256;
  const std::set<std::size_t>& prises = positions_.at(sha256.texte());
  std::optional<std::size_t> choisi;
  std::uintmax_t plus_grand = 0;
  for (std::size_t k : autres) {
    if (prises.contains(k)) continue;  // the own partial of another entry of this object
    std::error_code ec;
    const auto taille = fs::file_size(chemin_partiel(dossier_, sha256, k), ec);
    if (!ec && (!choisi || taille > plus_grand)) {
      choisi = k;
      plus_grand = taille;
    }
  }
  return choisi;
}

bool PartielsLaisses::reprendre(std::size_t n) {
  if (laisses_.empty()) return !liste_lue_;
  const EmpreinteCompacte& sha256 = liste_[n]->sha256;
  const auto laisses = laisses_.find(sha256.texte());
  if (laisses == laisses_.end()) return !liste_lue_;
  std::set<std::size_t>& autres = laisses->second;
  const auto choisi = choisir(autres, n);
  if (!choisi) return !liste_lue_;
  autres.erase(*choisi);
  if (*choisi == n) return true;
  // A failed rename leaves the transfer to start afresh.
  std::error_code ec;
  fs::rename(chemin_partiel(dossier_, sha256, *choisi), chemin_partiel(dossier_, sha256, n), ec);
  return !ec || !liste_lue_;
}

std::uint64_t PartielsLaisses::octets_repris() const {
  if (laisses_.empty()) return 0;
  auto laisses = laisses_;  // taken in turn, as the transfers will
  std::uint64_t repris = 0;
  for (std::size_t n = 0; n < liste_.size(); ++n) {
    const Fichier& f = *liste_[n];
    const auto trouve = laisses.find(f.sha256.texte());
    if (trouve == laisses.end()) continue;
    const auto choisi = choisir(trouve->second, n);
    if (!choisi) continue;
    trouve->second.erase(*choisi);
    const auto a = plateforme::attributs(chemin_partiel(dossier_, f.sha256, *choisi));
    if (a && a->genre == plateforme::Attributs::Genre::fichier && a->taille <= f.taille)
      repris += a->taille;
  }
  return repris;
}

}  // namespace vornal
