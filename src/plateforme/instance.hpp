#pragma once
// One launcher per user: the first windowed start holds the instance of its
// data folder; a later start hands over to it (that window comes to the
// front) and ends.

#include <filesystem>
#include <functional>
#include <memory>

namespace vornal::plateforme {

class Instance {
 public:
  // Claims the instance of this data folder, on the session bus when there is
  // one (under a name made from the folder, so launchers of separate data
  // folders never meet), else by a lock file in the folder. When another
  // launcher holds it, asks that one to come to the front and returns an
  // instance not held. A folder that cannot be written leaves the start free.
  // Main thread, before the event loop runs.
  static std::unique_ptr<Instance> reclamer(const std::filesystem::path& dossier);

  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  bool tenue() const;

  // Runs on the main loop each time a later start hands over (at once when
  // one already did).
  void sur_activation(std::function<void()> activer);

  // Gives the instance up, for the launcher a self-update starts. Main loop.
  void ceder();

  struct Etat;

 private:
  explicit Instance(std::unique_ptr<Etat> etat);
  std::unique_ptr<Etat> etat_;
};

}  // namespace vornal::plateforme
