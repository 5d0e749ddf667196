#pragma once
// The processes a program started, seen from /proc: recorded while it runs,
// so that they can be checked after it has ended (they are re-parented then).

#include <chrono>
#include <string>
#include <vector>

namespace vornal::test {

struct ProcessusVu {
  int pid = 0;
  unsigned long long debut = 0;  // start time in clock ticks: tells a reused pid apart
  std::string nom;
  bool operator==(const ProcessusVu&) const = default;
};

// The process and all its descendants running now (zombies left out).
std::vector<ProcessusVu> arbre_de(int pid);

// Adds to `vus` the processes of `nouveaux` it does not hold yet.
void reunir(std::vector<ProcessusVu>& vus, const std::vector<ProcessusVu>& nouveaux);

// Waits, at most `limite`, until none of them runs; those still running.
std::vector<ProcessusVu> restants_apres(const std::vector<ProcessusVu>& vus,
                                        std::chrono::milliseconds limite);

}  // namespace vornal::test
