#pragma once
// The X screen as the player sees it: every layer the compositor of the web
// view painted (a WebDriver screenshot leaves some out), read back as pixels.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "coquille/aides/bureau.hpp"

namespace vornal::test {

using Couleur = std::array<int, 3>;  // red, green, blue

class Ecran {
 public:
  // Saves the root window of the desktop as PNG in `fichier` and reads it back;
  // none when the capture or the read failed.
  static std::optional<Ecran> capturer(const Bureau& bureau, const std::filesystem::path& fichier);

  int largeur() const { return largeur_; }
  int hauteur() const { return hauteur_; }
  Couleur pixel(int x, int y) const;

 private:
  int largeur_ = 0, hauteur_ = 0, pas_ = 0, canaux_ = 0;
  std::vector<std::uint8_t> octets_;
};

// How far apart two colours are: the largest difference of one channel.
int ecart(const Couleur& a, const Couleur& b);

// The screen once the launcher's page shows what the script `condition`
// (an expression) says and has settled: no transition running, and a frame
// painted since, proven by a marker pixel of a new colour in the page's
// top-left corner. The picture is saved in `fichier`; none on a time-out.
std::optional<Ecran> capturer_page(const Bureau& bureau, Pilote& pilote,
                                   const std::filesystem::path& fichier,
                                   const std::string& condition = "true");

}  // namespace vornal::test
