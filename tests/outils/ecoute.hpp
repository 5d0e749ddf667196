#pragma once
// A listening TCP socket on 127.0.0.1 held by the test itself (a "foreign
// program" on a port), closed when the object goes.

#include <cstdint>

namespace vornal::test {

class Ecoute {
 public:
  // Port 0 picks a free one. `ok()` tells whether it listens.
  explicit Ecoute(std::uint16_t port);
  ~Ecoute();
  Ecoute(const Ecoute&) = delete;
  Ecoute& operator=(const Ecoute&) = delete;

  bool ok() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace vornal::test
