#pragma once
// The local game server's endpoint on this machine, and the record of the
// server this launcher started, kept in the game folder while it may run.

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "plateforme/processus.hpp"

namespace vornal {

inline constexpr std::uint16_t port_serveur_local = 47100;

// Whether something accepts a TCP connection on 127.0.0.1 port 47100 within
// `delai`; closed at once, nothing sent. Blocking.
bool serveur_local_repond(std::chrono::milliseconds delai);

// The port probe of `jouer`: serveur_local_repond with 300 ms.
bool serveur_local_present();

// lanceur/serveur_local.json in the game folder: the server's identity and
// the launcher's, written (through a temporary file) as soon as the server
// exists, removed once it has been stopped.
std::filesystem::path fiche_serveur_local(const std::filesystem::path& dossier_jeu);
void noter_serveur_local(const std::filesystem::path& dossier_jeu, int pid_serveur);
void oublier_serveur_local(const std::filesystem::path& dossier_jeu);

// Stops the server a launcher that has ended left running (it crashed during
// a game), with its process group, and logs it: only when the recorded
// process still has its recorded start time and group and runs the game's
// interpreter `python`. Anything else is left alone. Only while no game of
// this launcher runs.
void arreter_serveur_orphelin(const std::filesystem::path& dossier_jeu,
                              const std::filesystem::path& python);

}  // namespace vornal
