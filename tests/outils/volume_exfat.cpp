/*
 * Gives a test a case-insensitive file system. monter checks for root, the device nodes and the
 * exFAT tools, then makes the calling thread's mount namespace private. It creates and formats a
 * sparse image, attaches it to a loop device and starts the FUSE daemon on it. Then it waits until
 * the mount point reports a FUSE file system. The VolumeExfat it returns owns the mount point, the
 * open loop descriptor and the daemon's pid; its destructor unmounts, waits for or kills the
 * daemon, and closes the descriptor, in that order.
 */
#include "outils/volume_exfat.hpp"

#include <fcntl.h>
#include <linux/loop.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "outils/enfant_lie.hpp"
#include "outils/jeu_de_test.hpp"

namespace vornal::test {

namespace fs = std::filesystem;

namespace {

// Sparse; above the installer's free-space margin of 300 MiB.
constexpr off_t taille_image = off_t{512} << 20;
// The statfs f_type that monter expects on the mount point once the FUSE mount is in place.
constexpr long magie_fuse = 0x65735546;

std::optional<std::string> programme(const char* nom) {
  // The first executable found in these folders wins, sbin before bin; PATH is not searched.
  for (const char* dossier : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}) {
    const fs::path chemin = fs::path(dossier) / nom;
    if (::access(chemin.c_str(), X_OK) == 0) return chemin.string();
  }
  return std::nullopt;
}

bool reussit(const std::vector<std::string>& mots) {
  const pid_t pid = lancer_lie(mots, environnement_actuel());
  int statut = 0;
  // True only when the child exits normally with status 0; a failed launch or a death by signal
  // counts as failure.
  return pid > 0 && ::waitpid(pid, &statut, 0) == pid && WIFEXITED(statut) &&
         WEXITSTATUS(statut) == 0;
}

std::string systeme(const std::string& quoi) {
  // Reads errno, so it must be called right after the failing call.
  return quoi + " : " + std::error_code(errno, std::system_category()).message();
}

// A free loop device over the image, released by the kernel at its last
// close; another test may take the same free number first: try the next.
Resultat<int> peripherique_boucle(const fs::path& image) {
  const int controle = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
  if (controle < 0) return Echec(systeme("/dev/loop-control"));
  const int fichier = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
  Resultat<int> resultat = Echec("aucun peripherique de boucle libre");
  // The loop runs only when the image opened, for at most 100 tries.
  for (int essai = 0; essai < 100 && fichier >= 0; ++essai) {
    const int numero = ::ioctl(controle, LOOP_CTL_GET_FREE);
    if (numero < 0) {
      resultat = Echec(systeme("LOOP_CTL_GET_FREE"));
      break;
    }
    const std::string nom = "/dev/loop" + std::to_string(numero);
    const int boucle = ::open(nom.c_str(), O_RDWR | O_CLOEXEC);
    // A device that cannot be opened is skipped, and a new free number is requested.
    if (boucle < 0) continue;
    loop_config config{};
    config.fd = static_cast<__u32>(fichier);
    // LO_FLAGS_AUTOCLEAR makes the kernel detach the device at its last close, so the returned
    // descriptor is what keeps the device attached.
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
    if (::ioctl(boucle, LOOP_CONFIGURE, &config) == 0) {
      resultat = boucle;
      break;
    }
    const int erreur = errno;
    ::close(boucle);
    // EBUSY means another user configured that device first, so the search goes on; any other
    // error stops it, with errno restored for the message.
    if (erreur != EBUSY) {
      errno = erreur;
      resultat = Echec(systeme("LOOP_CONFIGURE"));
      break;
    }
  }
  // The loop device holds its own reference to the image, so the image descriptor can be closed
  // here.
  if (fichier >= 0) ::close(fichier);
  ::close(controle);
  return resultat;
}

std::string nom_peripherique(int boucle) {
  std::error_code ec;
  // The device path is read back from the descriptor's /proc link; on failure, ec is set and the
  // path is empty.
  return fs::read_symlink("/proc/self/fd/" + std::to_string(boucle), ec).string();
}

}  // namespace

Resultat<std::unique_ptr<VolumeExfat>> VolumeExfat::monter(const fs::path& image,
                                                           const fs::path& point) {
  if (::geteuid() != 0) return Echec("pas root : monter une image exFAT demande root");
  for (const char* noeud : {"/dev/loop-control", "/dev/fuse"})
    if (::access(noeud, R_OK | W_OK) != 0) return Echec(systeme(noeud));
  const auto mkfs = programme("mkfs.exfat");
  const auto fuse = programme("mount.exfat-fuse");
  if (!mkfs || !fuse)
    return Echec("mkfs.exfat ou mount.exfat-fuse absent (paquets exfatprogs, exfat-fuse)");
  // This thread and what it starts mount apart from the rest of the machine.
  if (::unshare(CLONE_NEWNS) != 0 || ::mount("", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return Echec(systeme("espace de montage prive"));

  std::error_code ec;
  fs::create_directories(point, ec);
  fs::create_directories(image.parent_path(), ec);
  {
    // O_TRUNC followed by ftruncate gives a fresh sparse image of taille_image (512 MiB), whatever
    // the file held before.
    const int fd = ::open(image.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return Echec(systeme(image.string()));
    const bool taille = ::ftruncate(fd, taille_image) == 0;
    ::close(fd);
    if (!taille) return Echec(systeme("ftruncate"));
  }
  if (!reussit({*mkfs, image.string()})) return Echec("mkfs.exfat a echoue");
  auto boucle = peripherique_boucle(image);
  if (!boucle) return Echec(boucle.error());
  // -d keeps the daemon in the foreground, bound to this process.
  const pid_t demon =
      lancer_lie({*fuse, "-d", nom_peripherique(*boucle), point.string()}, environnement_actuel());
  // Built before the wait so that each later return destroys it, which unmounts and closes the
  // device.
  std::unique_ptr<VolumeExfat> volume(new VolumeExfat(point, *boucle, demon));
  const auto monte = [&] {
    struct statfs infos {};
    return ::statfs(point.c_str(), &infos) == 0 && infos.f_type == magie_fuse;
  };
  bool fini = false;
  attendre_que([&] {
    // fini latches once the daemon has been reaped, so waitpid is not called on that pid again.
    fini = fini || ::waitpid(demon, nullptr, WNOHANG) == demon;
    return fini || monte();
  });
  if (!monte()) {
    // A daemon already reaped is forgotten, so the destructor neither waits on nor kills its pid.
    if (fini) volume->demon_ = -1;
    return Echec("mount.exfat-fuse n'a pas monte l'image");
  }
  return volume;
}

VolumeExfat::~VolumeExfat() {
  // A mount still busy is detached lazily instead.
  if (::umount2(point_.c_str(), 0) != 0) ::umount2(point_.c_str(), MNT_DETACH);
  if (demon_ > 0) {
    // The daemon ends with its mount; a stuck one is stopped.
    if (!attendre_que([&] { return ::waitpid(demon_, nullptr, WNOHANG) == demon_; },
                      std::chrono::seconds(10))) {
      ::kill(demon_, SIGKILL);
      ::waitpid(demon_, nullptr, 0);
    }
  }
  ::close(peripherique_);
}

}  // namespace vornal::test
