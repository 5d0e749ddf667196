/*
 * Wraps the Linux calls that tests use to mount real file systems and to drop root's
 * file-permission capabilities. Each mount factory first moves the calling thread into a private
 * mount namespace, then mounts and returns an owner whose destructor unmounts. The capability
 * guard saves the two effective words, clears three bits, and writes the saved words back when it
 * goes.
 */
#include "outils/montages.hpp"

#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace vornal::test {

namespace fs = std::filesystem;

namespace {

// Reads errno, so it must be called right after the failing call, before anything else can change
// it.
std::string systeme(const std::string& quoi) {
  return quoi + " : " + std::error_code(errno, std::system_category()).message();
}

bool lire_droits(__user_cap_data_struct (&donnees)[2]) {
  // pid 0 in the header means the calling thread. Version 3 uses two 32-bit data words, hence the
  // array of two.
  __user_cap_header_struct entete{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capget, &entete, donnees) == 0;
}

bool ecrire_droits(__user_cap_data_struct (&donnees)[2]) {
  __user_cap_header_struct entete{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capset, &entete, donnees) == 0;
}

}  // namespace

Resultat<void> espace_de_montage_prive() {
  // Making / recursively private after unshare keeps later mounts from propagating back into the
  // parent namespace.
  if (::unshare(CLONE_NEWNS) != 0 || ::mount("", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return Echec(systeme("espace de montage prive"));
  return {};
}

Resultat<std::unique_ptr<Montage>> Montage::tmpfs(const fs::path& point, std::uint64_t taille) {
  if (auto prive = espace_de_montage_prive(); !prive) return Echec(prive.error());
  std::error_code ec;
  fs::create_directories(point, ec);
  if (ec) return Echec(point.string() + " : " + ec.message());
  const std::string options = "size=" + std::to_string(taille);
  if (::mount("tmpfs", point.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
    return Echec(systeme("mount -t tmpfs " + point.string()));
  return std::unique_ptr<Montage>(new Montage(point));
}

Resultat<std::unique_ptr<Montage>> Montage::lier(const fs::path& source, const fs::path& point,
                                                 bool lecture_seule) {
  if (auto prive = espace_de_montage_prive(); !prive) return Echec(prive.error());
  if (::mount(source.c_str(), point.c_str(), nullptr, MS_BIND, nullptr) != 0)
    return Echec(systeme("mount --bind " + point.string()));
  // The owner exists before the remount, so if the remount fails its destructor still undoes the
  // bind mount.
  std::unique_ptr<Montage> montage(new Montage(point));
  if (lecture_seule &&
      ::mount("", point.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
    return Echec(systeme("mount -o remount,bind,ro " + point.string()));
  return montage;
}

Montage::~Montage() {
  // A busy mount cannot be unmounted normally. It is then detached lazily and vanishes once
  // nothing uses it.
  if (::umount2(point_.c_str(), 0) != 0) ::umount2(point_.c_str(), MNT_DETACH);
}

SansDroitsDeRoot::SansDroitsDeRoot() {
  __user_cap_data_struct donnees[2] = {};
  if (!lire_droits(donnees)) return;
  effectifs_[0] = donnees[0].effective;
  effectifs_[1] = donnees[1].effective;
  for (int droit : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
    donnees[droit / 32].effective &= ~(1u << (droit % 32));
  // actif_ stays false when reading or writing fails, and the destructor then changes nothing.
  actif_ = ecrire_droits(donnees);
}

SansDroitsDeRoot::~SansDroitsDeRoot() {
  if (!actif_) return;
  __user_cap_data_struct donnees[2] = {};
  if (!lire_droits(donnees)) return;
  donnees[0].effective = effectifs_[0];
  donnees[1].effective = effectifs_[1];
  (void)ecrire_droits(donnees);
}

}  // namespace vornal::test
