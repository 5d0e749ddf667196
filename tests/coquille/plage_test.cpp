/*
 * Checks repondre_plage against a table of Range headers and file sizes. The loop feeds each row
 * to the function and compares the status, start, length and Content-Range text it returns. Rows
 * with several ranges, reversed ends, another unit or malformed numbers expect a plain 200 for the
 * whole file.
 */
#include "coquille/plage.hpp"

#include <gtest/gtest.h>

namespace vornal::coquille {
namespace {

struct Cas {
  const char* entete;  // nullptr: no Range header
  std::size_t taille;
  int statut;
  // A start and a length, not an end: "bytes=900-5000" on 1000 bytes expects 900 and 100, the
  // range cut at the file's end.
  std::size_t debut, longueur;
  const char* content_range;
};

TEST(Plage, repond_a_chaque_forme_de_range) {
  const Cas cas[] = {
      {nullptr, 1000, 200, 0, 1000, ""},
      {"bytes=0-", 1000, 206, 0, 1000, "bytes 0-999/1000"},
      {"bytes=100-199", 1000, 206, 100, 100, "bytes 100-199/1000"},
      {"bytes=900-5000", 1000, 206, 900, 100, "bytes 900-999/1000"},
      {"bytes=-100", 1000, 206, 900, 100, "bytes 900-999/1000"},
      {"bytes=-5000", 1000, 206, 0, 1000, "bytes 0-999/1000"},
      {"bytes=999-999", 1000, 206, 999, 1, "bytes 999-999/1000"},
      {"bytes=1000-", 1000, 416, 0, 0, "bytes */1000"},
      {"bytes=0-", 0, 416, 0, 0, "bytes */0"},
      {"bytes=-0", 1000, 416, 0, 0, "bytes */1000"},
      // Forms a server may answer with the whole file.
      {"bytes=0-1,5-9", 1000, 200, 0, 1000, ""},
      {"bytes=200-100", 1000, 200, 0, 1000, ""},
      {"octets=0-1", 1000, 200, 0, 1000, ""},
      {"bytes=+5-9", 1000, 200, 0, 1000, ""},
      {"bytes=a-", 1000, 200, 0, 1000, ""},
      {"bytes=99999999999999999999-", 1000, 200, 0, 1000, ""},
  };
  for (const auto& c : cas) {
    const auto r = repondre_plage(
        c.entete ? std::optional<std::string_view>(c.entete) : std::nullopt, c.taille);
    SCOPED_TRACE(c.entete ? c.entete : "(aucun)");
    EXPECT_EQ(r.statut, c.statut);
    EXPECT_EQ(r.debut, c.debut);
    EXPECT_EQ(r.longueur, c.longueur);
    EXPECT_EQ(r.content_range, c.content_range);
  }
}

}  // namespace
}  // namespace vornal::coquille
