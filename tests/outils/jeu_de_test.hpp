#pragma once
// A game folder for launch tests: python/bin/python3 is a copy of the
// machine's Python, serveur/main.py is tests/serveurs/serveur_jeu.py and jeu/client the
// program built from tests/programmes/client_jeu.cpp (see both for their
// modes). The two programs are written without execute permission, as an
// installation leaves them. Whatever server process it started is killed
// when the object goes, and gone when its destructor returns.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornal::test {

class JeuDeTest {
 public:
  explicit JeuDeTest(std::filesystem::path dossier);
  ~JeuDeTest();
  JeuDeTest(const JeuDeTest&) = delete;
  JeuDeTest& operator=(const JeuDeTest&) = delete;

  const std::filesystem::path& dossier() const { return dossier_; }
  std::filesystem::path python() const;
  std::filesystem::path client() const;

  void mode_serveur(std::string_view mode) const;
  void mode_client(std::string_view mode) const;
  // Tells a running client to exit.
  void fermer_client() const;

  // What the server received (argv, cwd, env, flux), once it wrote it.
  std::optional<nlohmann::json> recu_serveur() const;
  // Every process of the server that started so far.
  std::vector<int> pids_serveur() const;
  // The client's environment, one NAME=value a line, once it wrote it.
  std::optional<std::string> env_client() const;
  // The client's windows by role ("principale", "dialogue", "cachee"), once
  // it has mapped them.
  std::map<std::string, std::uint32_t> fenetres_client() const;

 private:
  std::filesystem::path dossier_;
};

// One entry of a test icon: a square of one colour (0xAARRGGBB), stored as a
// bitmap or as PNG.
struct EntreeIco {
  int cote = 0;
  std::uint32_t couleur = 0;
  bool png = false;
};
std::string fabriquer_ico(const std::vector<EntreeIco>& entrees);

// Kills whatever still works in the game folder's serveur/ (only this
// test's processes work there), each with the group it leads, and waits
// until it is gone, so that the next test does not find the game port held.
void tuer_serveur(const std::filesystem::path& dossier_jeu);

// False once the process is gone or a zombie.
bool processus_vivant(int pid);

// Polls every 10 ms until the condition holds or `limite` has passed (a bound
// against a hang, never a measure); returns the condition's last value.
bool attendre_que(const std::function<bool()>& condition,
                  std::chrono::seconds limite = std::chrono::seconds(30));

}  // namespace vornal::test
