#pragma once
// The 1 MiB buffer installed files are read through to be hashed.

#include <cstddef>

namespace vornal {

// Page-aligned like the page cache it is copied from: the kernel copies into a
// buffer 16 bytes off a page (where malloc puts a large block) five times
// slower on the AMD processors we measured, over half the hash's own time.
struct alignas(4096) TamponLecture {
  static constexpr std::size_t taille = 1 << 20;
  unsigned char octets[taille];
};

}  // namespace vornal
