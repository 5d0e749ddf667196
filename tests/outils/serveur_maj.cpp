#include "outils/serveur_maj.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "outils/controle_http.hpp"

extern char** environ;

namespace vornal::test {

namespace fs = std::filesystem;

fs::path dossier_sources_tests() {
  if (const char* d = std::getenv("VORNAL_TESTS_SOURCES")) return d;
  return fs::path(__FILE__).parent_path().parent_path();
}

namespace {

// Reads the first line the server prints (its port) within 20 s.
int lire_port(int fd) {
  std::string ligne;
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < limite) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char c;
    const ssize_t n = ::read(fd, &c, 1);
    if (n <= 0) return 0;
    if (c == '\n') return std::atoi(ligne.c_str());
    ligne.push_back(c);
  }
  return 0;
}

}  // namespace

ServeurMaj::ServeurMaj(const fs::path& depot, const std::vector<nlohmann::json>& pannes) {
  const std::string script = (dossier_sources_tests() / "serveurs" / "serveur_maj.py").string();
  std::vector<std::string> args{"python3", "-u", script, depot.string()};
  for (const auto& p : pannes) {
    args.emplace_back("--panne");
    args.push_back(p.dump());
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int tube[2];
  if (::pipe2(tube, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, tube[1], STDOUT_FILENO);
  const int rc = ::posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(tube[1]);
  if (rc != 0) {
    ::close(tube[0]);
    pid_ = -1;
    ADD_FAILURE() << "python3 ne demarre pas";
    return;
  }
  port_ = lire_port(tube[0]);
  // The server never writes again; closing our end costs it nothing.
  ::close(tube[0]);
  if (port_ == 0) ADD_FAILURE() << "le serveur de mises a jour n'a pas donne son port";
}

ServeurMaj::~ServeurMaj() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int statut = 0;
    ::waitpid(pid_, &statut, 0);
  }
}

std::string ServeurMaj::adresse() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string ServeurMaj::requete(const std::string& methode, const std::string& chemin,
                                const std::string& corps) {
  return requete_controle(methode, adresse() + chemin, corps);
}

void ServeurMaj::pannes(const std::vector<nlohmann::json>& pannes) {
  requete("POST", "/_controle/pannes", nlohmann::json(pannes).dump());
}

nlohmann::json ServeurMaj::requetes() {
  const std::string texte = requete("GET", "/_controle/requetes", "");
  return nlohmann::json::parse(texte, nullptr, false);
}

std::vector<nlohmann::json> ServeurMaj::requetes_objet(const std::string& sha256) {
  std::vector<nlohmann::json> resultat;
  for (const auto& r : requetes())
    if (r.value("chemin", "") == "/fichiers/" + sha256) resultat.push_back(r);
  return resultat;
}

}  // namespace vornal::test
