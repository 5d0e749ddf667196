/*
 * Loads one square image of a chosen side from a file in the ICO layout. The file is read whole
 * under a size cap, its directory becomes entries whose data lie inside the file, and one entry is
 * picked by size. gdk-pixbuf decodes that entry alone, it is scaled when needed, and its 8-bit RGB
 * samples are packed row by row into 32-bit values with alpha on top.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "plateforme/icones.hpp"

namespace vornal::plateforme {

namespace {

// Far beyond any real icon; keeps a wrong file from being read whole.
constexpr std::uintmax_t taille_max_fichier = 16u << 20;
// A 6-byte header with a zero word, type 1 and the entry count, then 16 bytes per directory entry.
constexpr std::size_t taille_entete = 6;
constexpr std::size_t taille_entree = 16;

struct Entree {
  int largeur = 0;
  int hauteur = 0;
  int bits = 0;
  std::uint32_t taille = 0;
  std::uint32_t position = 0;
};

// Little-endian: the bytes 0x34 0x12 give 0x1234. The unsigned char casts keep a byte above 0x7f
// from spreading sign bits.
std::uint16_t lire16(std::string_view o, std::size_t i) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(o[i]) |
                                    static_cast<unsigned char>(o[i + 1]) << 8);
}
std::uint32_t lire32(std::string_view o, std::size_t i) {
  return lire16(o, i) | std::uint32_t{lire16(o, i + 2)} << 16;
}
void ecrire16(std::string& o, std::uint16_t v) {
  o.push_back(static_cast<char>(v & 0xff));
  o.push_back(static_cast<char>(v >> 8));
}
void ecrire32(std::string& o, std::uint32_t v) {
  ecrire16(o, static_cast<std::uint16_t>(v & 0xffff));
  ecrire16(o, static_cast<std::uint16_t>(v >> 16));
}

std::optional<std::string> lire_octets(const std::filesystem::path& fichier) {
  std::error_code erreur;
  const auto taille = std::filesystem::file_size(fichier, erreur);
  if (erreur || taille > taille_max_fichier) return std::nullopt;
  std::ifstream entree(fichier, std::ios::binary);
  if (!entree) return std::nullopt;
  std::string octets{std::istreambuf_iterator<char>(entree), std::istreambuf_iterator<char>()};
  if (entree.bad()) return std::nullopt;
  return octets;
}

// Empty unless the header has type 1; a directory cut short by the file's end ends the list there.
std::vector<Entree> index_ico(std::string_view octets) {
  std::vector<Entree> entrees;
  if (octets.size() < taille_entete || lire16(octets, 0) != 0 || lire16(octets, 2) != 1)
    return entrees;
  const std::size_t nombre = lire16(octets, 4);
  for (std::size_t i = 0; i < nombre; ++i) {
    const std::size_t debut = taille_entete + i * taille_entree;
    if (debut + taille_entree > octets.size()) break;
    Entree e;
    // A side stored as 0 means 256.
    e.largeur =
        static_cast<unsigned char>(octets[debut]) ? static_cast<unsigned char>(octets[debut]) : 256;
    e.hauteur = static_cast<unsigned char>(octets[debut + 1])
                    ? static_cast<unsigned char>(octets[debut + 1])
                    : 256;
    e.bits = lire16(octets, debut + 6);
    e.taille = lire32(octets, debut + 8);
    e.position = lire32(octets, debut + 12);
    // Written as a subtraction so position plus size cannot overflow: a 100-byte file with
    // position 90 and size 20 gives 20 > 10, and the entry is skipped.
    if (e.taille == 0 || e.position > octets.size() || e.taille > octets.size() - e.position)
      continue;
    entrees.push_back(e);
  }
  return entrees;
}

// The exact size first (deepest colours), else the smallest larger one, else
// the largest: scaling down looks better than scaling up.
const Entree* choisir(const std::vector<Entree>& entrees, int cote) {
  const Entree* choisie = nullptr;
  // Pairs compare on the group first, then the second value. For side 32, entries of 48, 32 at 8
  // bits, 32 at 32 bits and 16 rank (1,48), (0,-8), (0,-32), (2,-16): the 32-bit one wins. Ties
  // keep the earlier entry.
  const auto rang = [cote](const Entree& e) {
    const int taille = std::max(e.largeur, e.hauteur);
    if (taille == cote) return std::pair{0, -e.bits};
    if (taille > cote) return std::pair{1, taille};
    return std::pair{2, -taille};
  };
  for (const Entree& e : entrees) {
    if (!choisie || rang(e) < rang(*choisie)) choisie = &e;
  }
  return choisie;
}

struct LiberePixbuf {
  void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, LiberePixbuf>;

// gdk-pixbuf decodes a lone image: a PNG entry as PNG, a bitmap entry as a
// one-entry icon file (its own icon reader would pick an entry itself).
Pixbuf decoder(std::string_view octets, const Entree& e) {
  const std::string_view image = octets.substr(e.position, e.taille);
  static constexpr std::string_view signature_png = "\x89PNG\r\n\x1a\n";
  std::string donnees;
  const char* type = "png";
  if (image.starts_with(signature_png)) {
    donnees = image;
  } else {
    // The one entry repeats the chosen entry's sizes, bit depth and data size, with its data right
    // after the 22 bytes of header and directory; a side of 256 becomes 0 through the mask.
    type = "ico";
    ecrire16(donnees, 0);
    ecrire16(donnees, 1);
    ecrire16(donnees, 1);
    donnees.push_back(static_cast<char>(e.largeur & 0xff));
    donnees.push_back(static_cast<char>(e.hauteur & 0xff));
    // Colour count and reserved byte stay 0, then one plane.
    donnees.append(2, '\0');
    ecrire16(donnees, 1);
    ecrire16(donnees, static_cast<std::uint16_t>(e.bits));
    ecrire32(donnees, e.taille);
    ecrire32(donnees, static_cast<std::uint32_t>(taille_entete + taille_entree));
    donnees.append(image);
  }
  GdkPixbufLoader* chargeur = gdk_pixbuf_loader_new_with_type(type, nullptr);
  if (!chargeur) return nullptr;
  const bool ecrit = gdk_pixbuf_loader_write(
      chargeur, reinterpret_cast<const guchar*>(donnees.data()), donnees.size(), nullptr);
  // Closed even after a failed write, so the loader is finished before it is released.
  const bool ferme = gdk_pixbuf_loader_close(chargeur, nullptr);
  Pixbuf resultat;
  if (ecrit && ferme) {
    // The loader keeps its own reference to this pixbuf, so one is taken before the loader is
    // released below.
    if (GdkPixbuf* p = gdk_pixbuf_loader_get_pixbuf(chargeur))
      resultat.reset(GDK_PIXBUF(g_object_ref(p)));
  }
  g_object_unref(chargeur);
  return resultat;
}

}  // namespace

std::optional<ImageIcone> charger_icone(const std::filesystem::path& fichier, int cote) {
  if (cote <= 0) return std::nullopt;
  const auto octets = lire_octets(fichier);
  if (!octets) return std::nullopt;
  const auto entrees = index_ico(*octets);
  const Entree* entree = choisir(entrees, cote);
  if (!entree) return std::nullopt;
  Pixbuf image = decoder(*octets, *entree);
  if (!image) return std::nullopt;
  if (gdk_pixbuf_get_width(image.get()) != cote || gdk_pixbuf_get_height(image.get()) != cote) {
    // The scaled copy is made from the current image before reset releases it.
    image.reset(gdk_pixbuf_scale_simple(image.get(), cote, cote, GDK_INTERP_BILINEAR));
    if (!image) return std::nullopt;
  }
  // The loop below reads three colour bytes per pixel, and a fourth for alpha.
  if (gdk_pixbuf_get_colorspace(image.get()) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(image.get()) != 8)
    return std::nullopt;

  const int canaux = gdk_pixbuf_get_n_channels(image.get());
  const bool alpha = gdk_pixbuf_get_has_alpha(image.get());
  // Rows may be padded, so each row starts at y times the rowstride.
  const int pas = gdk_pixbuf_get_rowstride(image.get());
  const guchar* octets_image = gdk_pixbuf_read_pixels(image.get());
  ImageIcone resultat{cote, {}};
  resultat.pixels.reserve(static_cast<std::size_t>(cote) * static_cast<std::size_t>(cote));
  for (int y = 0; y < cote; ++y) {
    const guchar* ligne = octets_image + static_cast<std::ptrdiff_t>(y) * pas;
    for (int x = 0; x < cote; ++x) {
      const guchar* p = ligne + static_cast<std::ptrdiff_t>(x) * canaux;
      // Without alpha the pixel is opaque: red 0x10, green 0x20, blue 0x30 give 0xFF102030.
      const std::uint32_t a = alpha ? p[3] : 0xff;
      resultat.pixels.push_back(a << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 |
                                p[2]);
    }
  }
  return resultat;
}

}  // namespace vornal::plateforme
