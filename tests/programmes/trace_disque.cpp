// Preloaded into a process, writes each flush of a file and each rename, in
// the order they happen, to the file named by VORNAL_TRACE_DISQUE: "flush
// PATH" (fsync or fdatasync, the path the descriptor is open on) and
// "rename FROM TO" (as absolute as the process gave them, made absolute
// against its folder otherwise).

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

void noter(const std::string& ligne) {
  const int sauve = errno;
  const char* trace = getenv("VORNAL_TRACE_DISQUE");
  if (trace) {
    const int fd = open(trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      const std::string avec_fin = ligne + "\n";
      (void)!write(fd, avec_fin.data(), avec_fin.size());
      close(fd);
    }
  }
  errno = sauve;
}

std::string chemin_du_descripteur(int fd) {
  char cible[PATH_MAX];
  const std::string lien = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(lien.c_str(), cible, sizeof cible);
  return n > 0 ? std::string(cible, static_cast<std::size_t>(n)) : "?";
}

std::string absolu(const char* chemin) {
  if (!chemin || chemin[0] == '/') return chemin ? chemin : "";
  char dossier[PATH_MAX];
  return getcwd(dossier, sizeof dossier) ? std::string(dossier) + "/" + chemin : chemin;
}

template <typename F>
F suivante(const char* nom) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, nom));
}

}  // namespace

extern "C" {

int fdatasync(int fd) {
  static const auto vraie = suivante<int (*)(int)>("fdatasync");
  noter("flush " + chemin_du_descripteur(fd));
  return vraie(fd);
}

int fsync(int fd) {
  static const auto vraie = suivante<int (*)(int)>("fsync");
  noter("flush " + chemin_du_descripteur(fd));
  return vraie(fd);
}

int rename(const char* de, const char* vers) {
  static const auto vraie = suivante<int (*)(const char*, const char*)>("rename");
  noter("rename " + absolu(de) + " " + absolu(vers));
  return vraie(de, vers);
}

}  // extern "C"
