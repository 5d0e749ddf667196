#pragma once
// Child processes: start, non-blocking end test, blocking wait, forced
// termination of the child together with everything it started.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/resultat.hpp"

namespace vornal::plateforme {

struct DemandeProcessus {
  std::filesystem::path programme;
  std::vector<std::string> arguments;  // after the program's own name
  std::filesystem::path dossier;       // current folder of the child
  // Set in the child on top of the inherited environment.
  std::vector<std::pair<std::string, std::string>> variables;
  // Removed from the inherited environment (before `variables` are set).
  std::vector<std::string> variables_retirees;
  // The three standard streams on the null device instead of ours.
  bool flux_nuls = false;
  // Ends with the launcher: the system sends the child SIGTERM when this
  // process ends, however it ends (a kill included).
  bool lie_au_lanceur = false;
};

// Owns one child. The child leads a process group of its own, so that
// `terminer` also reaches the processes it started. Destroying a handle whose
// child was not yet collected terminates it first: a handle never leaves a
// process behind.
class Processus {
 public:
  // Fails with the system's error text when the child cannot be created or
  // its program cannot be executed.
  static Resultat<Processus> demarrer(const DemandeProcessus& demande);

  Processus(Processus&& autre) noexcept;
  Processus& operator=(Processus&& autre) noexcept;
  Processus(const Processus&) = delete;
  Processus& operator=(const Processus&) = delete;
  ~Processus();

  int identifiant() const { return pid_; }

  // Whether the child has ended, without waiting; none when the system cannot
  // tell. An ended child stays reserved until `terminer` or `attendre`.
  std::optional<bool> termine();

  // Waits without a time limit until the child has ended.
  Resultat<void> attendre();

  // Kills the child's whole process group at once (no request to shut down),
  // then collects the child.
  Resultat<void> terminer();

 private:
  explicit Processus(int pid) : pid_(pid) {}

  int pid_ = -1;
  bool recueilli_ = false;
};

// What tells a running process from any later one given the same identifier.
struct IdentiteProcessus {
  int pid = 0;
  std::uint64_t debut = 0;  // start time, in clock ticks since the machine started
  int groupe = 0;           // its process group
  bool operator==(const IdentiteProcessus&) const = default;
};

// The process's identity as the system shows it now; none once it has ended
// (a zombie has ended) or when it cannot be read.
std::optional<IdentiteProcessus> identite_processus(int pid);

// This process's identifier.
int ce_processus();

// Whether the process runs that program file (the same file, also when it
// was replaced on disk since it started).
bool execute_programme(int pid, const std::filesystem::path& programme);

// Asks every process of the group to end (SIGTERM), kills those still there
// after `grace` (SIGKILL), and waits (bounded) until none runs; whether none
// does.
bool arreter_groupe(int groupe, std::chrono::milliseconds grace);

// Adds the owner's execute permission when it is missing; the last-write
// time is kept. Errors are left for the start to report.
void rendre_executable(const std::filesystem::path& programme);

}  // namespace vornal::plateforme
