#include "compte/appel_borne.hpp"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

namespace vornal {

namespace {

// Call order: tickets handed out in order, served one at a time.
struct Ordre {
  std::mutex mutex;
  std::condition_variable tour;
  std::uint64_t prochain = 0;
  std::uint64_t servi = 0;
};

Ordre& ordre() {
  static Ordre o;
  return o;
}

struct Fin {
  std::mutex mutex;
  std::condition_variable signal;
  bool faite = false;
};

}  // namespace

bool executer_borne(std::function<void()> travail, std::chrono::milliseconds limite) {
  auto fin = std::make_shared<Fin>();
  {
    Ordre& o = ordre();
    // The ticket is taken only once its thread exists, so a failed start
    // leaves no gap in the order.
    std::lock_guard verrou(o.mutex);
    const std::uint64_t ticket = o.prochain;
    try {
      std::thread([fin, ticket, travail = std::move(travail)] {
        Ordre& o = ordre();
        {
          std::unique_lock verrou(o.mutex);
          o.tour.wait(verrou, [&] { return o.servi == ticket; });
        }
        travail();
        {
          std::lock_guard verrou(o.mutex);
          ++o.servi;
        }
        o.tour.notify_all();
        {
          std::lock_guard verrou(fin->mutex);
          fin->faite = true;
        }
        fin->signal.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      return false;
    }
    ++o.prochain;
  }
  std::unique_lock verrou(fin->mutex);
  return fin->signal.wait_for(verrou, limite, [&] { return fin->faite; });
}

}  // namespace vornal
