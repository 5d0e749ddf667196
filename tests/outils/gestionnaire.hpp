#pragma once
// A sandbox whose desktop knows only the handlers a test installs, so opening
// a folder or an https address reaches a recorder of ours instead of a real
// file manager or browser.
//
//   class OuvrirTest : public vornal::test::BacAGestionnaire {};
//   TEST_F(OuvrirTest, ...) {
//     installer_gestionnaire();               // before the first launch
//     ... open something ...
//     auto appels = attendre_appels(1);       // polls, up to 10 s
//     ASSERT_EQ(appels.size(), 1u);
//     EXPECT_EQ(appels[0], (Appel{"/le/dossier"}));
//   }
//
// Without installer_gestionnaire() no handler exists at all: the system's
// folders are replaced by empty ones of the sandbox, so a launch fails at once.
//
// GLib reads the XDG variables once per process and keeps what it found, so
// each test must run in a process of its own, as ctest runs them; in a
// process where GLib already looked elsewhere the test is skipped.

#include <cstddef>
#include <string>
#include <vector>

#include "outils/bac_a_sable.hpp"

namespace vornal::test {

// The arguments of one start of the handler, exactly as it received them.
using Appel = std::vector<std::string>;

class BacAGestionnaire : public BacASable {
 protected:
  void SetUp() override;

  // Makes the recorder the default handler for folders (inode/directory,
  // given the local path) and for https addresses (given the address).
  void installer_gestionnaire();

  // Every recorded start so far, oldest first.
  std::vector<Appel> appels() const;

  // Waits until at least `nombre` starts are recorded or 10 s have passed,
  // then returns what is recorded.
  std::vector<Appel> attendre_appels(std::size_t nombre) const;

 private:
  void ecrire_gestionnaires(const std::filesystem::path& programme);

  std::filesystem::path dossier_appels_;
};

}  // namespace vornal::test
