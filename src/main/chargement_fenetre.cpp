#include "main/chargement_fenetre.hpp"

#ifdef VORNAL_FENETRE_DIFFEREE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "main/talons_fenetre.hpp"

// Where every entry points until the libraries are loaded: a call before that
// is a fault of the program, not something to carry on from.
extern "C" [[noreturn]] void vornal_fenetre_absente() {
  std::fputs("lanceur Vornal: fonction de fenêtre appelée avant le chargement de GTK\n", stderr);
  std::abort();
}

namespace vornal {
namespace {

// What the fault handler needs, set before the loading starts: a signal
// handler has no other way to be handed anything.
std::atomic<const char*> journal_en_cours{nullptr};
std::atomic<const char*> bibliotheque_en_cours{nullptr};

// Appends without allocating: only system calls are safe in the handler.
struct Ligne {
  char texte[512];
  std::size_t taille = 0;
  void ajouter(const char* t) {
    for (; t && *t && taille < sizeof texte - 1; ++t) texte[taille++] = *t;
  }
  void ajouter(unsigned long long n) {
    char chiffres[24];
    int i = 0;
    do chiffres[i++] = static_cast<char>('0' + n % 10);
    while ((n /= 10) != 0);
    while (i > 0 && taille < sizeof texte - 1) texte[taille++] = chiffres[--i];
  }
};

void ecrire(int fd, const char* texte, std::size_t taille) {
  while (taille > 0) {
    const ssize_t n = ::write(fd, texte, taille);
    if (n <= 0) return;
    texte += n;
    taille -= static_cast<std::size_t>(n);
  }
}

// Writes the reason to the log and to standard error, then returns: with
// SA_RESETHAND the access faults again and the signal ends the process as
// it would have (a core file included).
extern "C" void faute_au_chargement(int signal) {
  timespec maintenant{};
  ::clock_gettime(CLOCK_REALTIME, &maintenant);
  Ligne raison;
  raison.ajouter("bibliotheques de fenetre non chargees : ");
  raison.ajouter(signal == SIGBUS ? "SIGBUS" : "SIGSEGV");
  raison.ajouter(" en chargeant ");
  raison.ajouter(bibliotheque_en_cours.load());
  raison.ajouter("\n");
  Ligne ligne;
  ligne.ajouter("[");
  ligne.ajouter(static_cast<unsigned long long>(maintenant.tv_sec < 0 ? 0 : maintenant.tv_sec));
  ligne.ajouter("] ");
  raison.texte[raison.taille] = '\0';
  ligne.ajouter(raison.texte);
  if (const char* journal = journal_en_cours.load()) {
    const int fd = ::open(journal, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ecrire(fd, ligne.texte, ligne.taille);
      ::close(fd);
    }
  }
  constexpr char entete[] = "lanceur Vornal: ";
  ecrire(STDERR_FILENO, entete, sizeof entete - 1);
  ecrire(STDERR_FILENO, raison.texte, raison.taille);
}

// The handler for SIGBUS and SIGSEGV while it lives; the previous ones after.
class GardeFautes {
 public:
  explicit GardeFautes(const std::string& journal) {
    journal_en_cours = journal.c_str();
    struct sigaction action {};
    action.sa_handler = faute_au_chargement;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &avant_bus_);
    ::sigaction(SIGSEGV, &action, &avant_segv_);
  }
  ~GardeFautes() {
    ::sigaction(SIGBUS, &avant_bus_, nullptr);
    ::sigaction(SIGSEGV, &avant_segv_, nullptr);
    journal_en_cours = nullptr;
    bibliotheque_en_cours = nullptr;
  }
  GardeFautes(const GardeFautes&) = delete;
  GardeFautes& operator=(const GardeFautes&) = delete;

 private:
  struct sigaction avant_bus_ {};
  struct sigaction avant_segv_ {};
};

}  // namespace
}  // namespace vornal
#endif

namespace vornal {

Resultat<void> charger_bibliotheques_fenetre(const std::filesystem::path& journal) {
#ifdef VORNAL_FENETRE_DIFFEREE
  const std::string chemin_journal = journal.string();
  GardeFautes garde(chemin_journal);
  // Bound as the loader binds a program's own libraries at its start (most
  // of these ask to be bound at once anyway). They stay loaded until the
  // process ends: their handles are never closed.
  std::vector<void*> poignees;
  for (const char* nom : talons::bibliotheques()) {
    bibliotheque_en_cours = nom;
    void* poignee = dlopen(nom, RTLD_LAZY | RTLD_GLOBAL);
    if (!poignee) return Echec(std::string("Impossible de charger ") + nom + " : " + dlerror());
    poignees.push_back(poignee);
  }
  std::size_t i = 0;
  for (const auto& fonction : talons::fonctions()) {
    void* adresse = dlsym(poignees[fonction.bibliotheque], fonction.nom);
    if (!adresse) {
      return Echec(std::string("Fonction absente de ") +
                   talons::bibliotheques()[fonction.bibliotheque] + " : " + fonction.nom);
    }
    vornal_fenetre_adresses[i++] = adresse;
  }
#else
  (void)journal;
#endif
  return {};
}

}  // namespace vornal
