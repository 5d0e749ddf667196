#pragma once
// A test's own desktop with the real launcher on it, driven through
// WebKitWebDriver; both are stopped before the sandbox goes.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "coquille/aides/bureau.hpp"
#include "outils/bac_a_sable.hpp"

namespace vornal::test {

class FenetrePilotee : public BacASable {
 protected:
  void SetUp() override {
    BacASable::SetUp();
    ASSERT_NO_FATAL_FAILURE(ouvrir_bureau());
    ouvrir_pilote();
  }
  // The desktop, then the launcher on it.
  void ouvrir_bureau(const std::string& ecran = "1920x1080x24") {
    bureau = std::make_unique<Bureau>(ecran);
    ASSERT_FALSE(bureau->erreur()) << *bureau->erreur();
  }
  void ouvrir_pilote() {
    pilote = std::make_unique<Pilote>(*bureau, VORNAL_PROGRAMME);
    ASSERT_FALSE(pilote->erreur()) << *pilote->erreur();
  }
  void TearDown() override {
    pilote.reset();
    bureau.reset();
    BacASable::TearDown();
  }

  std::unique_ptr<Bureau> bureau;
  std::unique_ptr<Pilote> pilote;
};

}  // namespace vornal::test
