#pragma once
// Programs a test starts and always stops: each leads its own process group,
// which is killed whole at the end (the driver's browser and its web
// processes with it).

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vornal::test {

class Processus {
 public:
  Processus() = default;
  // Starts the program (found on PATH) with these arguments; extra
  // environment entries "NOM=valeur" are added to the test's own.
  // `fd_enfant`: a descriptor handed to the child unchanged (-1 for none).
  Processus(const std::vector<std::string>& arguments, const std::vector<std::string>& env = {},
            int fd_enfant = -1);
  Processus(Processus&& autre) noexcept;
  Processus& operator=(Processus&& autre) noexcept;
  ~Processus();

  bool lance() const { return pid_ > 0; }
  int pid() const { return pid_; }
  // Whether it is still running; keeps the status once it has ended.
  bool en_cours();
  // Waits for the end, at most `limite`; the exit code, none when still running.
  std::optional<int> attendre(std::chrono::milliseconds limite);
  void arreter();

 private:
  int pid_ = -1;
  std::optional<int> statut_;
};

// Runs a program to its end (bounded) and returns its standard output; none
// when it could not run or failed.
std::optional<std::string> sortie_de(const std::vector<std::string>& arguments,
                                     const std::vector<std::string>& env = {},
                                     std::chrono::seconds limite = std::chrono::seconds(30));

}  // namespace vornal::test
