#include "json/lecture.hpp"

#include <gtest/gtest.h>

#include "maj/manifeste.hpp"

namespace vornal {
namespace {

TEST(Lecture, lit_un_fichier) {
  auto f = json::lire_document<Fichier>(R"({"chemin":"jeu/a","taille":3,"sha256":"x"})");
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(f->taille, 3u);
}

}  // namespace
}  // namespace vornal
