#pragma once
// Real file systems and denied rights for a test: mounts made in this
// thread's private mount namespace (gone with the process, so nothing
// outlives a failing or killed test), and root's overriding rights taken
// from this thread, as a player without them meets a read-only folder.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "base/resultat.hpp"

namespace vornal::test {

// This thread (and the threads and children it starts from now on) mounts
// apart from the rest of the machine; the reason when it cannot.
Resultat<void> espace_de_montage_prive();

class Montage {
 public:
  // A tmpfs of `taille` bytes on the folder `point` (created).
  static Resultat<std::unique_ptr<Montage>> tmpfs(const std::filesystem::path& point,
                                                  std::uint64_t taille);
  // `source` mounted again on `point` (both existing), read-only if asked.
  static Resultat<std::unique_ptr<Montage>> lier(const std::filesystem::path& source,
                                                 const std::filesystem::path& point,
                                                 bool lecture_seule);
  Montage(const Montage&) = delete;
  Montage& operator=(const Montage&) = delete;
  ~Montage();

 private:
  explicit Montage(std::filesystem::path point) : point_(std::move(point)) {}
  std::filesystem::path point_;
};

// While it lives, this thread (and the threads it starts meanwhile) has not
// root's rights to pass over file modes (CAP_DAC_OVERRIDE,
// CAP_DAC_READ_SEARCH, CAP_FOWNER); nothing changes for another user.
class SansDroitsDeRoot {
 public:
  SansDroitsDeRoot();
  ~SansDroitsDeRoot();
  SansDroitsDeRoot(const SansDroitsDeRoot&) = delete;
  SansDroitsDeRoot& operator=(const SansDroitsDeRoot&) = delete;
  bool actif() const { return actif_; }

 private:
  bool actif_ = false;
  std::uint32_t effectifs_[2] = {};
};

}  // namespace vornal::test
