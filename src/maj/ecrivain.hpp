#pragma once
// The writing side of one download attempt: appends the body to the
// destination and feeds the digest. For a large object both happen on a
// thread of its own, so the transfer thread only receives.

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/resultat.hpp"
#include "maj/empreinte.hpp"

namespace vornal {

struct FinEcriture {
  std::string empreinte;    // of everything written
  std::uint64_t modif = 0;  // the file's last-write time, 0 when unreadable
};

class Ecrivain {
 public:
  // Takes the open file, before any write to it, and the digest of what it
  // already holds. The writer alone sets the file's stdio buffering: none in
  // the background (whole blocks go out in one call each), else `tampon`,
  // which must outlive terminer().
  Ecrivain(std::FILE* fichier, Sha256 empreinte, bool en_fond, std::span<char> tampon = {});
  ~Ecrivain();
  Ecrivain(const Ecrivain&) = delete;
  Ecrivain& operator=(const Ecrivain&) = delete;

  // Queues or writes the bytes; an error "ecriture : …" once a write failed.
  // The writer's failures are of kind `disque`: the link is not to blame.
  Resultat<void> ecrire(const char* octets, std::size_t taille);

  // Completes the pending writes and closes the file: the digest and the
  // file's time, "ecriture : …", or the system's text of the close.
  Resultat<FinEcriture> terminer();

 private:
  void boucle();
  bool ecrire_bloc(const char* octets, std::size_t taille);  // on the writing thread
  void confier_bloc();

  std::FILE* fichier_;
  Sha256 empreinte_;
  bool termine_ = false;

  // Background mode only.
  bool en_fond_;
  std::vector<char> bloc_;
  std::mutex mutex_;
  std::condition_variable changement_;
  std::deque<std::vector<char>> file_;
  std::vector<std::vector<char>> libres_;  // written blocks, reused: no fresh pages per block
  bool fin_ = false;
  std::optional<std::string> erreur_;  // read under the mutex
  std::thread fil_;
};

}  // namespace vornal
