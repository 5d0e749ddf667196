// A stand-in for the game client, copied to jeu/client of a test game folder.
// The words in mode.txt (in its working folder) pick what it does:
//   sortie      exits at once
//   pid         sets _NET_WM_PID on its main window (else only X-Resource
//               knows its process); autre_pid sets it to another process
//   dialogue    also maps a window transient for the main one
//   cachee      also creates a window it never maps
// It writes its environment to env_client.txt and, once its windows are
// mapped, their identifiers to fenetres.txt; it exits when a file named fin
// appears in its working folder.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

extern char** environ;

namespace {

std::string lire(const char* nom) {
  std::ifstream f(nom);
  std::ostringstream o;
  o << f.rdbuf();
  return o.str();
}

std::set<std::string> mots(const std::string& texte) {
  std::istringstream entree(texte);
  std::set<std::string> resultat;
  for (std::string mot; entree >> mot;) resultat.insert(mot);
  return resultat;
}

void ecrire(const char* nom, const std::string& contenu) {
  const std::string provisoire = std::string(nom) + ".tmp";
  std::ofstream(provisoire) << contenu;
  std::filesystem::rename(provisoire, nom);
}

void attendre_affichage(Display* d, Window w) {
  XEvent e;
  do XWindowEvent(d, w, StructureNotifyMask, &e);
  while (e.type != MapNotify);
}

Window creer(Display* d) {
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 64, 48, 0, 0, 0);
  XSelectInput(d, w, StructureNotifyMask);
  return w;
}

}  // namespace

int main() {
  std::string env;
  for (char** e = environ; *e; ++e) env += std::string(*e) + "\n";
  ecrire("env_client.txt", env);
  const std::set<std::string> mode = mots(lire("mode.txt"));
  const auto a = [&](const char* mot) { return mode.contains(mot); };
  // A misspelt word would otherwise leave the client doing nothing special.
  static const std::set<std::string> connus{"sortie", "pid", "autre_pid", "dialogue", "cachee"};
  for (const std::string& mot : mode) {
    if (!connus.contains(mot)) {
      std::fprintf(stderr, "mode inconnu : %s\n", mot.c_str());
      return 2;
    }
  }
  if (a("sortie")) return 0;

  Display* d = XOpenDisplay(nullptr);
  if (!d) return 3;
  std::ostringstream fenetres;
  const Window principale = creer(d);
  if (a("pid") || a("autre_pid")) {
    long pid = a("autre_pid") ? 1 : static_cast<long>(getpid());
    XChangeProperty(d, principale, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
  }
  XMapWindow(d, principale);
  attendre_affichage(d, principale);
  fenetres << "principale " << principale << "\n";
  if (a("dialogue")) {
    const Window dialogue = creer(d);
    XSetTransientForHint(d, dialogue, principale);
    XMapWindow(d, dialogue);
    attendre_affichage(d, dialogue);
    fenetres << "dialogue " << dialogue << "\n";
  }
  if (a("cachee")) fenetres << "cachee " << creer(d) << "\n";
  XSync(d, False);
  ecrire("fenetres.txt", fenetres.str());

  while (!std::filesystem::exists("fin")) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
    }
    usleep(20'000);
  }
  XCloseDisplay(d);
  return 0;
}
