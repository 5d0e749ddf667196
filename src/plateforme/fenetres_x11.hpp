#pragma once
// The game client's top-level windows on the X11 display, and their icon.

#include <cstdint>
#include <memory>
#include <vector>

#include "plateforme/icones.hpp"

namespace vornal::plateforme {

// The sizes a window manager expects of a window's large and small icon.
inline constexpr int cote_grande_icone = 32;
inline constexpr int cote_petite_icone = 16;

// One connection to the display named by $DISPLAY. Errors of a request (a
// window that vanished meanwhile) only skip that window; nothing here ends
// the program when the display goes away.
class EcranX11 {
 public:
  // None when there is no X11 display to talk to.
  static std::unique_ptr<EcranX11> ouvrir();
  ~EcranX11();
  EcranX11(const EcranX11&) = delete;
  EcranX11& operator=(const EcranX11&) = delete;

  // The client windows of every screen (the window manager's list, else the
  // windows found below each root) that belong to the process `pid`, are
  // viewable and have no WM_TRANSIENT_FOR.
  std::vector<std::uint32_t> fenetres_du_processus(int pid);

  // Replaces the window's _NET_WM_ICON with these images; false on failure.
  bool poser_icone(std::uint32_t fenetre, const std::vector<ImageIcone>& images);

  // True once the connection is lost; every call then does nothing.
  bool coupe() const;

 private:
  struct Etat;
  explicit EcranX11(std::unique_ptr<Etat> etat);
  std::unique_ptr<Etat> etat_;
};

}  // namespace vornal::plateforme
