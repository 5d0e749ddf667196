#pragma once
// Jobs run in order on one thread of its own, each result waiting to be
// collected; `reveil` is called from the worker when one starts waiting. It
// does the downloads' file work (writing a received body, moving it into
// place) while the transfer thread goes on receiving, and gives each extra
// worker of the re-hash its thread.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/resultat.hpp"

namespace vornal {

class FilDeTravaux {
 public:
  struct Fait {
    std::size_t id = 0;
    Resultat<std::uint64_t> resultat;  // its kind tells the caller whether to try again
  };
  using Travail = std::function<Resultat<std::uint64_t>()>;

  explicit FilDeTravaux(std::function<void()> reveil) : reveil_(std::move(reveil)) {}
  // Runs the jobs still queued, then ends the thread.
  ~FilDeTravaux();
  FilDeTravaux(const FilDeTravaux&) = delete;
  FilDeTravaux& operator=(const FilDeTravaux&) = delete;

  // Queues a job known by `id` to the caller; the thread starts with the first.
  void confier(std::size_t id, Travail travail);

  // The jobs ended since the last call, in the order they ended.
  std::vector<Fait> recuperer();

 private:
  void boucle();

  std::function<void()> reveil_;
  std::mutex mutex_;
  std::condition_variable changement_;
  std::deque<std::pair<std::size_t, Travail>> file_;
  std::vector<Fait> faits_;
  bool fin_ = false;
  std::thread fil_;
};

}  // namespace vornal
