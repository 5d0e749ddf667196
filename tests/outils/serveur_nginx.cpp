/*
 * Runs a real nginx as a child process serving a folder on the loopback. demarrer picks a free
 * port, writes a one-process configuration into the work folder, spawns nginx and polls until the
 * port accepts a connection. A port taken by another process before nginx binds it is retried with
 * a fresh one, up to five times. pid_ and port_ are the shared state. arreter kills and reaps the
 * child and clears the port; the destructor and the start of demarrer both call it.
 */
#include "outils/serveur_nginx.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "outils/serveur_python.hpp"

// Passed to posix_spawnp so that nginx inherits the test's environment.
extern char** environ;

namespace vornal::test {

namespace fs = std::filesystem;

namespace {

sockaddr_in boucle_locale(int port) {
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(static_cast<std::uint16_t>(port));
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return adresse;
}

// A port the system has just handed out; nginx takes it a moment later, and
// a lost race is retried with another one.
int port_libre() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in adresse = boucle_locale(0);
  socklen_t taille = sizeof adresse;
  int port = 0;
  // Binding to port 0 lets the kernel choose a port, and getsockname reads back which one; if
  // either call fails, the result stays 0.
  if (::bind(s, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&adresse), &taille) == 0) {
    port = ntohs(adresse.sin_port);
  }
  ::close(s);
  // The socket is closed before returning, so the port is free for nginx but not reserved for it.
  return port;
}

bool accepte_connexion(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in adresse = boucle_locale(port);
  // A successful connect means something listens on the port; the socket is closed at once, with
  // nothing sent.
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) == 0;
  ::close(s);
  return ok;
}

std::string lire(const fs::path& chemin) {
  std::ifstream entree(chemin);
  std::ostringstream contenu;
  contenu << entree.rdbuf();
  return contenu.str();
}

}  // namespace

ServeurNginx::~ServeurNginx() { arreter(); }

void ServeurNginx::arreter() {
  tuer_processus(pid_);
  port_ = 0;
}

std::string ServeurNginx::demarrer(const fs::path& racine, const fs::path& travail) {
  arreter();
  fs::create_directories(travail / "temp");
  const fs::path configuration = travail / "nginx.conf", journal = travail / "error.log";
  std::string erreur;
  // Five attempts; when all fail, the message returned is the last one, with the error log's
  // content.
  for (int essai = 0; essai < 5; ++essai) {
    const int port = port_libre();
    {
      std::ofstream sortie(configuration);
      const std::string t = (travail / "temp").string();
      // One process, in the foreground, running as the test's user.
      sortie << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
             << "pid " << (travail / "nginx.pid").string() << ";\n"
             << "error_log " << journal.string() << " warn;\n"
             << "events { worker_connections 64; }\n"
             << "http {\n  access_log off;\n  default_type application/octet-stream;\n"
             << "  client_body_temp_path " << t << "/corps;\n  proxy_temp_path " << t << "/proxy;\n"
             << "  fastcgi_temp_path " << t << "/fastcgi;\n  uwsgi_temp_path " << t << "/uwsgi;\n"
             << "  scgi_temp_path " << t << "/scgi;\n"
             << "  server {\n    listen 127.0.0.1:" << port << ";\n    root " << racine.string()
             << ";\n  }\n}\n";
    }
    std::vector<std::string> mots{
        "nginx", "-p", travail.string(), "-c", configuration.string(), "-e", journal.string()};
    std::vector<char*> argv;
    for (auto& mot : mots) argv.push_back(mot.data());
    argv.push_back(nullptr);
    // A spawn failure ends every attempt at once, since another port would not help.
    if (posix_spawnp(&pid_, "nginx", nullptr, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
      return "nginx introuvable (outils/preparer l'installe)";
    }
    // Bounded only so that a hung nginx cannot hang the test.
    for (int attente = 0; attente < 1500; ++attente) {
      if (accepte_connexion(port)) {
        port_ = port;
        return {};
      }
      int etat = 0;
      // A non-blocking waitpid catches an nginx that has already exited; it is then reaped, so
      // pid_ is cleared and the next attempt begins.
      if (::waitpid(pid_, &etat, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      // 1500 polls of 20 ms bound the wait to about 30 seconds.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Kills an nginx that is still running but silent, and resets the port, before the next
    // attempt.
    arreter();
    erreur = "nginx n'a pas demarre : " + lire(journal);
  }
  return erreur;
}

}  // namespace vornal::test
