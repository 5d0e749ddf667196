#include "outils/limite_taille.hpp"

#include <csignal>

namespace vornal::test {

LimiteTailleFichiers::LimiteTailleFichiers(std::uint64_t octets) {
  // Without this the write past the limit kills the process (SIGXFSZ).
  signal_avant_ = std::signal(SIGXFSZ, SIG_IGN);
  ::getrlimit(RLIMIT_FSIZE, &avant_);
  rlimit limite = avant_;
  limite.rlim_cur = static_cast<rlim_t>(octets);
  ::setrlimit(RLIMIT_FSIZE, &limite);
}

LimiteTailleFichiers::~LimiteTailleFichiers() {
  ::setrlimit(RLIMIT_FSIZE, &avant_);
  std::signal(SIGXFSZ, signal_avant_);
}

}  // namespace vornal::test
