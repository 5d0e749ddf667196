#pragma once
// The window libraries' functions as the program calls them: jumps through a
// table that the windowed start fills once it has loaded GTK and WebKit, so
// that the headless run never loads them. Written by outils/talons_fenetre.py.

#include <cstddef>
#include <span>

namespace vornal::talons {

struct Fonction {
  const char* nom;
  std::size_t bibliotheque;  // index in bibliotheques()
};

// By SONAME, in the order they are loaded.
std::span<const char* const> bibliotheques();
// In the table's order.
std::span<const Fonction> fonctions();

}  // namespace vornal::talons

// One entry per function; each starts at a routine that stops the program.
extern "C" void* vornal_fenetre_adresses[];
