#pragma once
// A private desktop for one test: Xvfb on a display it picks itself, openbox
// as the window manager (minimise and maximise need one), and the launcher
// driven through WebKitWebDriver. Everything is stopped by the destructors.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/resultat.hpp"
#include "coquille/aides/processus.hpp"

struct xcb_connection_t;

namespace vornal::test {

class Bureau {
 public:
  // `ecran`: Xvfb's screen, width x height x depth. Without a window
  // manager a window gets exactly the place and size it asks for.
  explicit Bureau(const std::string& ecran = "1920x1080x24", bool gestionnaire = true);
  Bureau(const Bureau&) = delete;
  Bureau& operator=(const Bureau&) = delete;

  // The error when the desktop could not be brought up.
  const std::optional<std::string>& erreur() const { return erreur_; }
  const std::string& affichage() const { return affichage_; }
  // Environment entries for the programs shown on this desktop.
  std::vector<std::string> env() const;
  // Runs an X tool (xdotool, xprop…) on this display; its output.
  std::optional<std::string> x(std::vector<std::string> arguments) const;
  // Asks the window manager to close the window (_NET_CLOSE_WINDOW, as a
  // taskbar does): it then sends the window its WM_DELETE_WINDOW. Unlike a
  // key, it does not depend on which window has the focus when it arrives.
  bool demander_fermeture(const std::string& fenetre) const;
  // Whether the window is minimised (_NET_WM_STATE_HIDDEN).
  bool cachee(const std::string& fenetre) const;
  // Without a window manager: publishes the work area a panel leaves, as a
  // manager would (_NET_WORKAREA, and the EWMH check window without which
  // GTK ignores it), for the programs started afterwards.
  bool annoncer_zone_de_travail(int x, int y, int largeur, int hauteur);
  // The menus and other pop-ups shown: the top-level windows drawn on the
  // screen that bypass the window manager (override-redirect).
  std::vector<std::uint32_t> surgissantes() const;

 private:
  std::string affichage_;
  std::optional<std::string> erreur_;
  Processus serveur_;
  Processus gestionnaire_;
  // Holds the check window of the announced work area.
  struct Deconnexion {
    void operator()(xcb_connection_t* c) const;
  };
  std::unique_ptr<xcb_connection_t, Deconnexion> annonce_;
};

struct Geometrie {
  int x = 0, y = 0, largeur = 0, hauteur = 0;
};

// The launcher driven by WebKitWebDriver on a desktop.
class Pilote {
 public:
  Pilote(Bureau& bureau, const std::filesystem::path& programme,
         std::vector<std::string> arguments = {"--automatisation"});
  ~Pilote();
  Pilote(const Pilote&) = delete;
  Pilote& operator=(const Pilote&) = delete;

  const std::optional<std::string>& erreur() const { return erreur_; }

  // Runs a script in the page (a function body); its return value.
  Resultat<nlohmann::json> executer(const std::string& script,
                                    nlohmann::json arguments = nlohmann::json::array());
  // Same, for a script that ends by calling its last argument with the value.
  Resultat<nlohmann::json> executer_async(const std::string& script,
                                          nlohmann::json arguments = nlohmann::json::array());
  // Polls the script (bounded) until it returns true.
  bool attendre_vrai(const std::string& script,
                     std::chrono::seconds limite = std::chrono::seconds(60));
  // The page as PNG bytes.
  Resultat<std::string> capture();

  // The launcher's X window and its geometry in root coordinates.
  std::optional<std::string> fenetre_x();
  std::optional<Geometrie> geometrie();

 private:
  Resultat<nlohmann::json> requete(const std::string& methode, const std::string& chemin,
                                   const nlohmann::json* corps);

  Bureau& bureau_;
  std::optional<std::string> erreur_;
  int port_ = 0;
  Processus pilote_;
  std::string session_;
  std::optional<std::string> fenetre_;
};

}  // namespace vornal::test
