#pragma once
// The failures a piece of test code reports, caught instead of failing the
// current test: for tests of the test tools themselves.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornal::test {

template <class Action>
std::vector<std::string> echecs_captes(Action&& action) {
  ::testing::TestPartResultArray resultats;
  {
    ::testing::ScopedFakeTestPartResultReporter capteur(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &resultats);
    action();
  }
  std::vector<std::string> textes;
  for (int i = 0; i < resultats.size(); ++i)
    textes.emplace_back(resultats.GetTestPartResult(i).message());
  return textes;
}

}  // namespace vornal::test
