#pragma once
// The local game server's endpoint on this machine.

#include <chrono>
#include <cstdint>
#include <filesystem>

namespace vornal {

inline constexpr std::uint16_t port_serveur_local = 47100;

// Whether something accepts a TCP connection on 127.0.0.1 port 47100 within
// `delai`; closed at once, nothing sent. Blocking.
bool serveur_local_repond(std::chrono::milliseconds delai);

// The port probe of `jouer`: serveur_local_repond with 300 ms.
bool serveur_local_present();

// Stops what still works in the game folder's `serveur` folder (a server left
// by a launcher that crashed during a game) and logs it. Only safe while no
// game of this launcher runs.
void arreter_serveur_orphelin(const std::filesystem::path& dossier_jeu);

}  // namespace vornal
