#pragma once
// A TCP connection test towards this machine.

#include <chrono>
#include <cstdint>

namespace vornal::plateforme {

// True when a TCP connection to 127.0.0.1 on `port` is established within
// `delai`; it is closed at once, nothing sent or read. A refusal, the time-out,
// every other socket error and a connection to itself give false. Blocks for
// at most `delai`.
bool connexion_locale_etablie(std::uint16_t port, std::chrono::milliseconds delai);

}  // namespace vornal::plateforme
