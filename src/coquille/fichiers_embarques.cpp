/*
 * Looks up embedded page files through a two-level hash and decompresses them on request. The
 * path's unseeded hash picks a bucket; that bucket's displacement seed rehashes the path to pick
 * the slot; the stored path then confirms the match. So each lookup costs two hashes and one
 * comparison. lire Brotli-decodes the file into a buffer of its recorded size, and type_contenu
 * maps its extension to a content type.
 */
#include "coquille/fichiers_embarques.hpp"

#include <brotli/decode.h>

#include <array>
#include <utility>

namespace vornal::coquille {

// The seed enters before the first byte, so each seed yields a different hash of the same path.
std::uint32_t hachage(std::string_view octets, std::uint32_t graine) {
  std::uint32_t h = 2166136261u ^ graine;
  for (unsigned char b : octets) {
    h ^= b;
    h *= 16777619u;
  }
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  return h;
}

FichiersEmbarques::FichiersEmbarques(std::span<const FichierEmbarque> fichiers,
                                     std::span<const std::uint32_t> deplacements)
    : fichiers_(fichiers), deplacements_(deplacements) {}

FichiersEmbarques FichiersEmbarques::du_programme() {
  const auto& d = donnees_generees();
  return FichiersEmbarques({d.fichiers, d.nombre_fichiers}, {d.deplacements, d.nombre_fichiers});
}

const FichierEmbarque* FichiersEmbarques::trouver(std::string_view chemin) const {
  const auto n = fichiers_.size();
  // An empty table, or spans of different lengths, cannot be indexed.
  if (n == 0 || deplacements_.size() != n) return nullptr;
  const auto seau = hachage(chemin, 0) % n;
  const auto& f = fichiers_[hachage(chemin, deplacements_[seau]) % n];
  // Every path, known or not, lands in some slot. This comparison is what rejects a path that is
  // not in the table.
  return f.chemin == chemin ? &f : nullptr;
}

std::optional<std::string> FichiersEmbarques::lire(std::string_view chemin) const {
  const auto* f = trouver(chemin);
  if (!f) return std::nullopt;
  // The buffer is sized exactly. A file that would decode to more bytes fails inside the decoder,
  // and one that decodes to fewer fails the size check.
  std::string sortie(f->taille, '\0');
  std::size_t taille = sortie.size();
  const auto etat = BrotliDecoderDecompress(f->compresse.size(), f->compresse.data(), &taille,
                                            reinterpret_cast<std::uint8_t*>(sortie.data()));
  if (etat != BROTLI_DECODER_RESULT_SUCCESS || taille != f->taille) return std::nullopt;
  return sortie;
}

std::string_view type_contenu(std::string_view chemin) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> types{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".mp4", "video/mp4"},
      {".woff2", "font/woff2"},
  }};
  // Only the last segment's extension counts, and the match is case-sensitive. "/img/logo.png"
  // gives image/png. "/notes.v2/LISEZMOI" has no dot in its last segment, and ".PNG" matches no
  // row, so both fall through to octet-stream.
  const auto barre = chemin.rfind('/');
  const auto nom = barre == std::string_view::npos ? chemin : chemin.substr(barre + 1);
  const auto point = nom.rfind('.');
  if (point != std::string_view::npos) {
    for (const auto& [extension, type] : types) {
      if (nom.substr(point) == extension) return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace vornal::coquille
