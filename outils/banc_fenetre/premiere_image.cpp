// Starts a program and prints the seconds from its exec to the first frame
// on the X screen that shows a page: most of the sampled pixels of the
// window's area differ from the empty screen seen before the start, and they
// are not one flat fill (an empty or white window is one colour, a page with
// an image or a gradient is many). The program is left running, in its own
// session; its pid goes to the file given.
// Usage: premiere_image PID_FILE X Y WIDTH HEIGHT -- PROGRAM [ARGS...]

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Zone {
  int x, y, largeur, hauteur;
};

// A few rows across the zone, one pixel in four.
std::vector<unsigned long> echantillon(Display* d, Window racine, const Zone& z) {
  std::vector<unsigned long> pixels;
  for (int rang = 1; rang <= 5; ++rang) {
    const int y = z.y + z.hauteur * rang / 6;
    XImage* image = XGetImage(d, racine, z.x, y, unsigned(z.largeur), 1, AllPlanes, ZPixmap);
    if (!image) continue;
    for (int x = 0; x < z.largeur; x += 4) pixels.push_back(XGetPixel(image, x, 0) & 0xFFFFFF);
    XDestroyImage(image);
  }
  return pixels;
}

bool proches(unsigned long a, unsigned long b) {
  for (int decalage : {0, 8, 16}) {
    const int ca = int((a >> decalage) & 0xFF), cb = int((b >> decalage) & 0xFF);
    if (std::abs(ca - cb) > 3) return false;
  }
  return true;
}

bool montre_une_page(const std::vector<unsigned long>& vide, const std::vector<unsigned long>& p) {
  if (p.size() != vide.size() || p.empty()) return false;
  std::size_t changes = 0;
  std::set<unsigned long> couleurs;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (!proches(p[i], vide[i])) ++changes;
    couleurs.insert(p[i] & 0xF0F0F0);
  }
  return changes * 4 >= p.size() * 3 && couleurs.size() >= 8;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 8 || std::strcmp(argv[6], "--") != 0) {
    std::fprintf(stderr, "usage: %s PID_FILE X Y WIDTH HEIGHT -- PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  const Zone zone{std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5])};
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  const Window racine = DefaultRootWindow(d);
  const auto vide = echantillon(d, racine, zone);

  const auto debut = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    // Not the caller's output: whoever reads it waits for the end of this one.
    const int nul = open("/dev/null", O_WRONLY);
    if (nul >= 0) {
      dup2(nul, 1);
      dup2(nul, 2);
    }
    execvp(argv[7], argv + 7);
    _exit(127);
  }
  if (pid < 0) return 2;
  if (FILE* f = std::fopen(argv[1], "w")) {
    std::fprintf(f, "%d\n", int(pid));
    std::fclose(f);
  }
  auto prochain = debut;
  while (std::chrono::steady_clock::now() - debut < std::chrono::seconds(60)) {
    const auto maintenant = std::chrono::steady_clock::now();
    if (montre_une_page(vide, echantillon(d, racine, zone))) {
      std::printf("%.3f\n", std::chrono::duration<double>(maintenant - debut).count());
      return 0;
    }
    prochain += std::chrono::milliseconds(20);
    std::this_thread::sleep_until(prochain);
  }
  std::fprintf(stderr, "no page on screen after 60 s\n");
  return 1;
}
