#pragma once
// A listening socket on 127.0.0.1 whose queue of connections is full: the
// kernel drops a further connection's SYN, so a connect to it is never
// answered, like a host behind a firewall that drops. Closed when the object
// goes.

#include <cstdint>

namespace vornal::test {

class EcoutePleine {
 public:
  EcoutePleine();
  ~EcoutePleine();
  EcoutePleine(const EcoutePleine&) = delete;
  EcoutePleine& operator=(const EcoutePleine&) = delete;

  bool ok() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }

 private:
  int ecoute_ = -1;
  int occupant_ = -1;  // the one connection the queue holds
  std::uint16_t port_ = 0;
};

}  // namespace vornal::test
