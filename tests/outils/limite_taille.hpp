#pragma once
// A size limit on the files this process writes, for a test: every write
// past it fails with "File too large", as a full disk would fail, without a
// file system of its own. Put back when the object goes.

#include <sys/resource.h>

#include <cstdint>

namespace vornal::test {

class LimiteTailleFichiers {
 public:
  explicit LimiteTailleFichiers(std::uint64_t octets);
  ~LimiteTailleFichiers();
  LimiteTailleFichiers(const LimiteTailleFichiers&) = delete;
  LimiteTailleFichiers& operator=(const LimiteTailleFichiers&) = delete;

 private:
  rlimit avant_{};
  void (*signal_avant_)(int) = nullptr;
};

}  // namespace vornal::test
