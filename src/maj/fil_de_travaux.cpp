#include "maj/fil_de_travaux.hpp"

#include <exception>
#include <system_error>

namespace vornal {

namespace {

Resultat<std::uint64_t> executer(const FilDeTravaux::Travail& travail) {
  try {
    return travail();
  } catch (const std::exception& e) {
    return Echec(std::string(e.what()));
  }
}

}  // namespace

FilDeTravaux::~FilDeTravaux() {
  {
    std::lock_guard verrou(mutex_);
    fin_ = true;
  }
  changement_.notify_all();
  if (fil_.joinable()) fil_.join();
}

void FilDeTravaux::confier(std::size_t id, Travail travail) {
  if (!fil_.joinable()) {
    try {
      fil_ = std::thread([this] { boucle(); });
    } catch (const std::system_error&) {
      // Without a thread of its own the job runs at once, its result collected like the others.
      auto resultat = executer(travail);
      {
        std::lock_guard verrou(mutex_);
        faits_.push_back({id, std::move(resultat)});
      }
      reveil_();
      return;
    }
  }
  {
    std::lock_guard verrou(mutex_);
    file_.emplace_back(id, std::move(travail));
  }
  changement_.notify_one();
}

std::vector<FilDeTravaux::Fait> FilDeTravaux::recuperer() {
  std::lock_guard verrou(mutex_);
  return std::exchange(faits_, {});
}

void FilDeTravaux::boucle() {
  std::unique_lock verrou(mutex_);
  for (;;) {
    changement_.wait(verrou, [this] { return !file_.empty() || fin_; });
    if (file_.empty()) return;
    auto [id, travail] = std::move(file_.front());
    file_.pop_front();
    verrou.unlock();
    auto resultat = executer(travail);
    travail = nullptr;  // what it holds goes before the next job
    verrou.lock();
    // A result already waiting means the caller is woken and not yet served.
    const bool a_reveiller = faits_.empty();
    faits_.push_back({id, std::move(resultat)});
    verrou.unlock();
    if (a_reveiller) reveil_();
    verrou.lock();
  }
}

}  // namespace vornal
