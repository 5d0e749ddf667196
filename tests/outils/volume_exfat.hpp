#pragma once
// A file system that ignores letter case, for a test: a fresh exFAT image on
// a loop device of its own, mounted through FUSE in this process's private
// mount namespace. The device is let go when its last user closes it and
// the FUSE daemon dies with this process, so nothing outlives a failing or
// killed test, and tests running side by side each have their own.

#include <sys/types.h>

#include <filesystem>
#include <memory>

#include "base/resultat.hpp"

namespace vornal::test {

class VolumeExfat {
 public:
  // Makes the image `image` and mounts it on the folder `point` (created);
  // the reason when this machine does not allow it, for GTEST_SKIP.
  static Resultat<std::unique_ptr<VolumeExfat>> monter(const std::filesystem::path& image,
                                                       const std::filesystem::path& point);
  VolumeExfat(const VolumeExfat&) = delete;
  VolumeExfat& operator=(const VolumeExfat&) = delete;
  // Unmounts, waits for the daemon and lets the device go.
  ~VolumeExfat();

 private:
  VolumeExfat(std::filesystem::path point, int peripherique, pid_t demon)
      : point_(std::move(point)), peripherique_(peripherique), demon_(demon) {}

  std::filesystem::path point_;
  int peripherique_;  // the loop device, open until the end
  pid_t demon_;
};

}  // namespace vornal::test
