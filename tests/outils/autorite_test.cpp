#include "outils/autorite_test.hpp"

#include <sched.h>
#include <sys/mount.h>

#include <cstdlib>
#include <fstream>

namespace vornal::test {

namespace fs = std::filesystem;

namespace {

constexpr const char* bundle_systeme = "/etc/ssl/certs/ca-certificates.crt";

bool executer(const std::string& commande) {
  // Output is discarded, so only the exit status counts: any nonzero status, including a shell
  // that cannot start, gives false.
  return std::system((commande + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

std::string faire_confiance_a_une_autorite_de_test(const fs::path& dossier, AutoriteTest& autorite,
                                                   int jours) {
  fs::create_directories(dossier);
  const fs::path ca = dossier / "autorite.pem", ca_cle = dossier / "autorite.cle",
                 demande = dossier / "serveur.csr", extensions = dossier / "serveur.ext";
  autorite.certificat = dossier / "serveur.pem";
  autorite.cle = dossier / "serveur.cle";
  std::ofstream(extensions) << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n";
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
  // The authority always lasts two days whatever `jours` is, so with -1 only the server
  // certificate is out of date.
  if (!executer("openssl req -x509" + ec + "-days 2 -subj /CN=autorite-de-test -keyout " +
                ca_cle.string() + " -out " + ca.string() +
                " -addext basicConstraints=critical,CA:TRUE -addext "
                "keyUsage=critical,keyCertSign,cRLSign") ||
      !executer("openssl req" + ec + "-subj /CN=127.0.0.1 -keyout " + autorite.cle.string() +
                " -out " + demande.string()) ||
      !executer("openssl x509 -req -in " + demande.string() + " -CA " + ca.string() + " -CAkey " +
                ca_cle.string() + " -CAcreateserial -days " + std::to_string(jours) + " -extfile " +
                extensions.string() + " -out " + autorite.certificat.string()))
    return "openssl n'a pas fait les certificats de test";
  // Marking every mount private keeps the bind mount below from propagating outside this new
  // namespace.
  if (::unshare(CLONE_NEWNS) != 0 || ::mount("", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return "pas d'espace de montage prive ici";
  if (::mount(ca.c_str(), bundle_systeme, nullptr, MS_BIND, nullptr) != 0)
    return std::string("le bundle des autorites ne se laisse pas couvrir : ") + bundle_systeme;
  return {};
}

}  // namespace vornal::test
