#pragma once
// What the re-hash needs to know of the machine: how many processors it may
// use, and whether a folder lies on a disk whose parallel reads cost seeks.

#include <cstddef>
#include <filesystem>

namespace vornal::plateforme {

// Whether the block device holding `chemin` turns (a hard disk): on Linux the
// device of the path's attributes, looked up as `dev/block/MAJ:MIN` under
// `sysfs` and for a partition its parent disk, reports `queue/rotational` 1.
// False whenever it cannot be told (no such device, as for tmpfs, or an
// unreadable entry).
bool disque_rotatif(const std::filesystem::path& chemin,
                    const std::filesystem::path& sysfs = "/sys");

// The processors this process may run on (its affinity, so `taskset` counts);
// at least 1.
std::size_t processeurs_utilisables();

}  // namespace vornal::plateforme
