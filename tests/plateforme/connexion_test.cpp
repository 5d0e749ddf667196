#include "plateforme/connexion.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "outils/ecoute.hpp"

namespace vornal::plateforme {
namespace {

using std::chrono::milliseconds;

TEST(Connexion, etablie_seulement_quand_quelque_chose_ecoute) {
  std::uint16_t port = 0;
  {
    test::Ecoute ecoute(0);
    ASSERT_TRUE(ecoute.ok());
    port = ecoute.port();
    EXPECT_TRUE(connexion_locale_etablie(port, milliseconds(300)));
  }
  EXPECT_FALSE(connexion_locale_etablie(port, milliseconds(300)));
}

// In a network of its own whose only port to hand out is `port`: the loopback
// up, and the range of local ports cut down to it. False when not allowed.
bool reseau_a_un_seul_port(std::uint16_t port) {
  if (::unshare(CLONE_NEWNET) != 0) return false;
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  ifreq boucle{};
  std::strcpy(boucle.ifr_name, "lo");
  boucle.ifr_flags = IFF_UP;
  if (s < 0 || ::ioctl(s, SIOCSIFFLAGS, &boucle) != 0) return false;
  ::close(s);
  const std::string plage = std::to_string(port) + " " + std::to_string(port);
  const int f = ::open("/proc/sys/net/ipv4/ip_local_port_range", O_WRONLY);
  const bool ecrit = f >= 0 && ::write(f, plage.data(), plage.size()) == ssize_t(plage.size());
  if (f >= 0) ::close(f);
  return ecrit;
}

TEST(Connexion, une_connexion_qui_se_rejoint_elle_meme_n_est_pas_un_serveur) {
  // Nothing listens on the port, and the system picks that same port for the
  // connection's own end: it meets itself.
  constexpr std::uint16_t port = 47201;
  enum : int { bien = 0, cru_serveur = 1, interdit = 2, pas_rejointe = 3 };
  const pid_t enfant = ::fork();
  ASSERT_GE(enfant, 0);
  if (enfant == 0) {
    if (!reseau_a_un_seul_port(port)) ::_exit(interdit);
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_port = htons(port);
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&adresse), sizeof adresse) != 0)
      ::_exit(pas_rejointe);
    // Closed by a reset: no TIME_WAIT keeps the only port from the next one.
    const linger sans_attente{1, 0};
    ::setsockopt(s, SOL_SOCKET, SO_LINGER, &sans_attente, sizeof sans_attente);
    ::close(s);
    ::_exit(connexion_locale_etablie(port, milliseconds(300)) ? cru_serveur : bien);
  }
  int etat = 0;
  ASSERT_EQ(::waitpid(enfant, &etat, 0), enfant);
  ASSERT_TRUE(WIFEXITED(etat));
  if (WEXITSTATUS(etat) == interdit) GTEST_SKIP() << "pas de réseau à soi ici (root requis)";
  ASSERT_NE(WEXITSTATUS(etat), pas_rejointe);
  EXPECT_EQ(WEXITSTATUS(etat), bien);
}

}  // namespace
}  // namespace vornal::plateforme
