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
  // Claims the instance of this data folder: the lock file instance.verrou
  // in it, whatever the session buses. The holder also takes a name made
  // from the folder on its session bus, when it has one, so that a later
  // start can ask its window to come to the front. When another launcher
  // holds the lock, asks it (through this start's bus, when there is one,
  // without waiting for an answer) and returns an instance not held. In a
  // folder where no lock can be made the bus name alone decides; with no
  // bus either the start is free. Main thread, before the event loop runs.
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
