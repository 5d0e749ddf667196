/*
 * Compares three sets of operation names: the C++ table from operations_offertes, the names
 * config/permissions.json grants to the "main" window, and the names pont.js passes as a literal
 * to operation("..."). sauf is set difference, so each expectation spells out exactly what one set
 * has that another lacks.
 */
#include "coquille/operations.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <regex>
#include <set>

#include "outils/bac_a_sable.hpp"

namespace vornal::coquille {
namespace {

namespace fs = std::filesystem;
using Noms = std::set<std::string>;

// The page's side of the table, as the sources hold it.
Noms permises_a_main() {
  // Read from the source tree when the test runs, not from the embedded copy.
  const auto permissions = nlohmann::json::parse(
      test::lire_fichier(fs::path(VORNAL_SOURCES) / "config" / "permissions.json"));
  Noms noms;
  const auto& fenetres = permissions.at("fenetres");
  // Without "main" the set is empty, and the first test's ASSERT_FALSE then fails instead of
  // passing vacuously.
  if (std::find(fenetres.begin(), fenetres.end(), "main") == fenetres.end()) return noms;
  for (const auto& [groupe, operations] : permissions.at("operations").items()) {
    // Group key and name are joined, e.g. "fenetre" and "minimiser" become "fenetre:minimiser".
    for (const auto& o : operations) noms.insert(groupe + ":" + o.get<std::string>());
  }
  return noms;
}

Noms appelees_par_pont_js() {
  const auto script = test::lire_fichier(fs::path(VORNAL_SOURCES) / "src" / "coquille" / "pont.js");
  // Only a double-quoted literal first argument is captured; single quotes or a variable name are
  // not seen.
  const std::regex appel(R"re(operation\("([^"]*)")re");
  Noms noms;
  for (std::sregex_iterator it(script.begin(), script.end(), appel), fin; it != fin; ++it) {
    noms.insert((*it)[1].str());
  }
  return noms;
}

Noms table() {
  Noms noms;
  for (const auto& o : operations_offertes()) {
    // insert returns false for a name already present, which flags a table listing it twice.
    EXPECT_TRUE(noms.insert(std::string(o.nom)).second) << "deux lignes pour " << o.nom;
  }
  return noms;
}

Noms sauf(const Noms& a, const Noms& b) {
  Noms reste;
  // set_difference needs sorted input, which std::set iteration gives.
  std::ranges::set_difference(a, b, std::inserter(reste, reste.end()));
  return reste;
}

TEST(Operations, permissions_json_accorde_a_main_chaque_ligne_de_la_table) {
  const auto permises = permises_a_main();
  ASSERT_FALSE(permises.empty());
  EXPECT_EQ(sauf(table(), permises), Noms{});
}

TEST(Operations, pont_js_nomme_les_operations_de_la_table_et_le_dialogue_natif) {
  const auto appelees = appelees_par_pont_js();
  EXPECT_EQ(sauf(appelees, permises_a_main()), Noms{});
  // The native dialog's interface is given to the page, and answered as not
  // supported; the application's two reach the page through `operation`.
  EXPECT_EQ(sauf(appelees, table()),
            (Noms{"dialogue:enregistrer", "dialogue:message", "dialogue:ouvrir"}));
  EXPECT_EQ(sauf(table(), appelees), (Noms{"application:identifiant", "application:version"}));
}

}  // namespace
}  // namespace vornal::coquille
