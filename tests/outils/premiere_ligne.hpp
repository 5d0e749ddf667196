#pragma once
// The first line a test helper program writes on a pipe.

#include <string>

namespace vornal::test {

// Reads from `fd` until a line feed, the end or a 60 s bound (against a hung
// program; it measures nothing), then closes `fd`. The text read, line feed
// included when there was one.
std::string lire_premiere_ligne(int fd);

}  // namespace vornal::test
