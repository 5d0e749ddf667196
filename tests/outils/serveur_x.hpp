#pragma once
// A private X server (Xvfb) on a display it picks itself, stopped when the
// object goes, and the few X11 reads and writes the tests check with.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "outils/bac_a_sable.hpp"

namespace vornal::test {

class ServeurX {
 public:
  ServeurX() = default;
  ~ServeurX();
  ServeurX(const ServeurX&) = delete;
  ServeurX& operator=(const ServeurX&) = delete;

  // Empty on success, else why not; `affichage()` is then ":N".
  std::string demarrer();
  void arreter();
  const std::string& affichage() const { return affichage_; }

  // The window's _NET_WM_ICON as 32-bit values; none when it has none.
  std::optional<std::vector<std::uint32_t>> icone(std::uint32_t fenetre) const;
  // Sets _NET_CLIENT_LIST on the first root window, as a window manager would.
  void definir_liste_clients(const std::vector<std::uint32_t>& fenetres) const;

 private:
  pid_t pid_ = -1;
  std::string affichage_;
};

// A sandbox whose $DISPLAY is a fresh Xvfb of its own.
class BacAX11 : public BacASable {
 protected:
  void SetUp() override;
  void TearDown() override;

  ServeurX x11;
};

}  // namespace vornal::test
