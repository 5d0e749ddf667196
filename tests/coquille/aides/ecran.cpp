/*
 * Captures what the X screen shows and reads it back as pixels. `capturer` saves the root window
 * as PNG through the desktop's X tool runner, decodes it with gdk-pixbuf and keeps its own copy of
 * the bytes, so the pixbuf can be released at once. `capturer_page` first polls the page until the
 * condition holds and no animation runs. It then paints a marker pixel of a fresh colour and
 * captures repeatedly until that colour appears at the window's top-left, so the picture is known
 * to come from a frame drawn after the request.
 */
#include "coquille/aides/ecran.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace vornal::test {

std::optional<Ecran> Ecran::capturer(const Bureau& bureau, const std::filesystem::path& fichier) {
  std::filesystem::create_directories(fichier.parent_path());
  if (!bureau.x({"import", "-window", "root", fichier.string()})) return std::nullopt;
  GError* erreur = nullptr;
  GdkPixbuf* image = gdk_pixbuf_new_from_file(fichier.c_str(), &erreur);
  if (!image) {
    g_clear_error(&erreur);
    return std::nullopt;
  }
  Ecran e;
  e.largeur_ = gdk_pixbuf_get_width(image);
  e.hauteur_ = gdk_pixbuf_get_height(image);
  e.pas_ = gdk_pixbuf_get_rowstride(image);
  e.canaux_ = gdk_pixbuf_get_n_channels(image);
  const guint8* debut = gdk_pixbuf_read_pixels(image);
  // gdk-pixbuf does not pad the last row, so only the full stride of the rows above plus the used
  // width of the last row is copied; at 1920x1080 with 3 channels and a stride of 5760 that is
  // 5760*1079 + 5760 bytes.
  const std::size_t taille = std::size_t(e.pas_) * std::size_t(e.hauteur_ - 1) +
                             std::size_t(e.largeur_) * std::size_t(e.canaux_);
  e.octets_.assign(debut, debut + taille);
  g_object_unref(image);
  return e;
}

Couleur Ecran::pixel(int x, int y) const {
  // Coordinates outside the image read the nearest border pixel instead of running off the buffer.
  x = std::clamp(x, 0, largeur_ - 1);
  y = std::clamp(y, 0, hauteur_ - 1);
  const std::size_t i = std::size_t(y) * std::size_t(pas_) + std::size_t(x) * std::size_t(canaux_);
  return {octets_[i], octets_[i + 1], octets_[i + 2]};
}

int ecart(const Couleur& a, const Couleur& b) {
  // For (255,0,37) against (250,3,40) the channel differences are 5, 3 and 3, so the result is 5.
  return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

std::optional<Ecran> capturer_page(const Bureau& bureau, Pilote& pilote,
                                   const std::filesystem::path& fichier,
                                   const std::string& condition) {
  using namespace std::chrono_literals;
  // The condition is wrapped in parentheses so an expression with its own operators combines
  // correctly with the animation check.
  if (!pilote.attendre_vrai("return (" + condition + ") && document.getAnimations().length === 0;",
                            30s))
    return std::nullopt;
  // The window may show an older frame for a while (after a restore, say).
  const auto repere = pilote.executer(
      "let r = document.getElementById('repere-capture');"
      "if (!r) {"
      "  r = document.createElement('div'); r.id = 'repere-capture';"
      "  r.style.cssText = "
      "'position:fixed;left:0;top:0;width:2px;height:2px;z-index:2147483647;pointer-events:none';"
      "  document.body.append(r);"
      "}"
      "const n = (Number(r.dataset.n || 0) + 37) % 256; r.dataset.n = n;"
      "r.style.background = `rgb(255, 0, ${n})`;"
      "return n;");
  const auto g = pilote.geometrie();
  // The marker's blue channel moves by 37 modulo 256 on each call (0, 37, 74 … 222, then 3), so
  // two calls in a row never give the same colour.
  if (!repere || !repere->is_number_integer() || !g) return std::nullopt;
  const Couleur attendue{255, 0, repere->get<int>()};
  const auto fin = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < fin) {
    auto e = Ecran::capturer(bureau, fichier);
    // Any channel within 8 of the expected marker colour counts as a match; an older frame still
    // shows the previous colour and fails this check.
    if (e && ecart(e->pixel(g->x, g->y), attendue) <= 8) {
      // Still what was asked for once painted (a toast may have gone since).
      const auto encore = pilote.executer("return !!(" + condition + ");");
      // A condition that no longer holds once painted ends the capture with none; it does not keep
      // waiting.
      if (encore && *encore == true) return e;
      return std::nullopt;
    }
    std::this_thread::sleep_for(100ms);
  }
  return std::nullopt;
}

}  // namespace vornal::test
