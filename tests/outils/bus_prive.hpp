#pragma once
// A private D-Bus session bus for the test process, optionally with
// gnome-keyring unlocked on it as the Secret Service, so that credential
// tests never reach the user's own keyring.
//
// GLib connects to the session bus once per process and keeps that
// connection, so the bus is process-wide: the first call starts it and sets
// DBUS_SESSION_BUS_ADDRESS, later calls of the same kind reuse it, and it
// stops when the process ends (its daemons also die with the process should
// it crash). A test that asks for the other kind, or that runs in a process
// already connected elsewhere, is told so and should skip (ctest runs every
// test in a process of its own).

#include <string>

#include "outils/bac_a_sable.hpp"

namespace vornal::test {

enum class GenreBus { trousseau, sans_service };

struct EtatBus {
  bool pret = false;
  std::string raison;  // why not, when not ready
};

EtatBus bus_prive(GenreBus genre);

// An address where no bus listens, for the "no bus at all" case; false when
// this process is already connected to a bus.
bool sans_bus();

// Locks the private keyring's default collection (the Secret Service's
// Lock), or unlocks it again with its password, as the player would at the
// prompt; false when the keyring does not do it.
bool verrouiller_trousseau();
bool deverrouiller_trousseau();

// A sandbox whose credential store is the private keyring, emptied of the
// launcher's token at the start (the keyring outlives a test when one
// process runs several); skipped where no such keyring can be had.
class BacTrousseau : public BacASable {
 protected:
  void SetUp() override;
};

}  // namespace vornal::test
