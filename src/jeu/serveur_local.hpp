#pragma once
// The local game server's endpoint on this machine.

#include <chrono>
#include <cstdint>

namespace vornal {

inline constexpr std::uint16_t port_serveur_local = 47100;

// Whether something accepts a TCP connection on 127.0.0.1 port 47100 within
// `delai`; closed at once, nothing sent. Blocking.
bool serveur_local_repond(std::chrono::milliseconds delai);

// The port probe of `jouer`: serveur_local_repond with 300 ms.
bool serveur_local_present();

}  // namespace vornal
