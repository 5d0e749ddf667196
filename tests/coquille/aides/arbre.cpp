/*
 * Reads /proc to record a process tree, and later checks whether those processes have ended.
 * lire_etat parses one /proc/PID/stat line. arbre_de scans /proc once, indexes live processes by
 * parent, and walks down from the root. reunir merges snapshots taken at different times, and
 * restants_apres polls until every recorded process is gone or time runs out. A process counts as
 * the same only when pid and start time both match, so a reused pid is not mistaken for it.
 */
#include "coquille/aides/arbre.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

namespace vornal::test {

namespace {

// One parsed stat line: the recorded identity, the parent pid, and the one-letter state.
struct Etat {
  ProcessusVu vu;
  int parent = 0;
  char lettre = '?';
};

// /proc/PID/stat: "pid (name) state ppid …", the name may hold spaces and parentheses.
std::optional<Etat> lire_etat(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string ligne;
  if (!std::getline(f, ligne)) return std::nullopt;
  // The name lies between the first '(' and the last ')', so parentheses inside it cannot cut it
  // short.
  const auto ouvre = ligne.find('('), ferme = ligne.rfind(')');
  if (ouvre == std::string::npos || ferme == std::string::npos) return std::nullopt;
  Etat e;
  e.vu.pid = pid;
  e.vu.nom = ligne.substr(ouvre + 1, ferme - ouvre - 1);
  // Skips the ')' and the space after it, so the fields start at state.
  std::istringstream reste(ligne.substr(ferme + 2));
  std::vector<std::string> champs;
  for (std::string c; reste >> c;) champs.push_back(c);
  // Fields from the state on: state is 3, ppid 4, starttime 22.
  if (champs.size() < 20) return std::nullopt;
  e.lettre = champs[0].empty() ? '?' : champs[0][0];
  e.parent = std::stoi(champs[1]);
  // starttime is field 22 and state is field 3, so it sits at index 22 - 3 = 19 here.
  e.vu.debut = std::stoull(champs[19]);
  return e;
}

bool vivant(const ProcessusVu& vu) {
  const auto e = lire_etat(vu.pid);
  // Not alive if unreadable, if the pid now has another start time, or if it is a zombie (Z) or
  // dead (X).
  return e && e->vu.debut == vu.debut && e->lettre != 'Z' && e->lettre != 'X';
}

}  // namespace

std::vector<ProcessusVu> arbre_de(int racine) {
  std::multimap<int, Etat> enfants;
  std::optional<Etat> tete;
  std::error_code erreur;
  // If /proc cannot be listed, the error code leaves the loop empty and the result is an empty
  // tree.
  for (const auto& entree : std::filesystem::directory_iterator("/proc", erreur)) {
    const auto nom = entree.path().filename().string();
    if (nom.empty() || !std::all_of(nom.begin(), nom.end(), ::isdigit)) continue;
    auto e = lire_etat(std::stoi(nom));
    if (!e || e->lettre == 'Z' || e->lettre == 'X') continue;
    // Every live process is indexed by parent before the walk, since /proc order does not put
    // parents first.
    if (e->vu.pid == racine) tete = e;
    enfants.emplace(e->parent, *e);
  }
  std::vector<ProcessusVu> vus;
  // No root found, whether gone or a zombie: the result is empty.
  if (!tete) return vus;
  std::vector<int> a_voir{racine};
  vus.push_back(tete->vu);
  // Depth-first with a stack: the root comes first, then its descendants in no set order.
  while (!a_voir.empty()) {
    const int p = a_voir.back();
    a_voir.pop_back();
    auto [debut, fin] = enfants.equal_range(p);
    for (auto it = debut; it != fin; ++it) {
      vus.push_back(it->second.vu);
      a_voir.push_back(it->second.vu.pid);
    }
  }
  return vus;
}

void reunir(std::vector<ProcessusVu>& vus, const std::vector<ProcessusVu>& nouveaux) {
  for (const auto& n : nouveaux) {
    // Equality compares pid, start time and name, so a reused pid with another start time is added
    // as a new entry.
    if (std::find(vus.begin(), vus.end(), n) == vus.end()) vus.push_back(n);
  }
}

std::vector<ProcessusVu> restants_apres(const std::vector<ProcessusVu>& vus,
                                        std::chrono::milliseconds limite) {
  const auto fin = std::chrono::steady_clock::now() + limite;
  for (;;) {
    std::vector<ProcessusVu> restants;
    for (const auto& v : vus) {
      if (vivant(v)) restants.push_back(v);
    }
    // Returns as soon as nothing runs, or with the survivors at the deadline; it checks every 50
    // ms, so a zero limit checks once.
    if (restants.empty() || std::chrono::steady_clock::now() >= fin) return restants;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace vornal::test
