/*
 * Builds a throwaway game folder for launch tests and reads back what its two programs leave
 * there. The constructor copies the machine's Python, the test server script and the built client
 * into fixed places under the folder, then clears their execute bits. The mode setters and the
 * readers talk to those programs only through small files in serveur/ and jeu/, and each reader
 * returns nothing or an empty value while its file is still absent. Teardown asks the client to
 * stop, then kills every process whose working directory is serveur/. The free helpers build ICO
 * files and poll for a condition or for a process to die.
 */
#include "outils/jeu_de_test.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "outils/bac_a_sable.hpp"
#include "outils/serveur_maj.hpp"
#include "plateforme/processus.hpp"

namespace vornal::test {

namespace fs = std::filesystem;

namespace {

fs::path python_machine() { return fs::canonical("/usr/bin/python3"); }

// A missing file reads as nullopt, and so does an error while checking for it.
std::optional<std::string> lire_si_present(const fs::path& chemin) {
  std::error_code erreur;
  if (!fs::exists(chemin, erreur)) return std::nullopt;
  return lire_fichier(chemin);
}

// Little-endian, low byte first: 0x1234 appends 0x34 then 0x12, as ICO and BMP headers require.
void ajouter16(std::string& o, unsigned v) {
  o.push_back(static_cast<char>(v & 0xff));
  o.push_back(static_cast<char>((v >> 8) & 0xff));
}
void ajouter32(std::string& o, std::uint32_t v) {
  ajouter16(o, v & 0xffff);
  ajouter16(o, v >> 16);
}

// A bottom-up 32-bit DIB with its (empty) AND mask, as icon files hold them.
std::string image_bmp(int cote, std::uint32_t couleur) {
  std::string o;
  // 40 is the size of this info header. The height is doubled because an icon's DIB counts the
  // colour rows and the AND-mask rows together.
  ajouter32(o, 40);
  ajouter32(o, static_cast<std::uint32_t>(cote));
  ajouter32(o, static_cast<std::uint32_t>(2 * cote));
  // One plane at 32 bits per pixel. The six zeros leave compression off and the remaining fields
  // unset.
  ajouter16(o, 1);
  ajouter16(o, 32);
  for (int i = 0; i < 6; ++i) ajouter32(o, 0);
  for (int i = 0; i < cote * cote; ++i)
    ajouter32(o, couleur);  // BGRA in memory is ARGB little-endian
  // Mask rows are padded to 32 bits. For cote 16 each row takes (16+31)/32*4 = 4 bytes, 64 bytes
  // in all, and every bit is zero so no pixel is masked out.
  o.append(static_cast<std::size_t>((cote + 31) / 32 * 4 * cote), '\0');
  return o;
}

std::string image_png(int cote, std::uint32_t couleur) {
  GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, cote, cote);
  // GdkPixbuf takes 0xRRGGBBAA, so alpha moves from the top byte to the bottom: 0xFF112233 becomes
  // 0x112233FF.
  gdk_pixbuf_fill(image, (couleur << 8) | (couleur >> 24));  // RRGGBBAA
  gchar* tampon = nullptr;
  gsize taille = 0;
  gdk_pixbuf_save_to_buffer(image, &tampon, &taille, "png", nullptr, nullptr);
  std::string o(tampon, taille);
  g_free(tampon);
  g_object_unref(image);
  return o;
}

}  // namespace

JeuDeTest::JeuDeTest(fs::path dossier) : dossier_(std::move(dossier)) {
  // A copy of the machine's interpreter, not a script that runs it: the
  // server's process then runs this file, as it does in an installation.
  fs::create_directories(python().parent_path());
  // overwrite_existing lets a second JeuDeTest reuse the same folder.
  fs::copy_file(python_machine(), python(), fs::copy_options::overwrite_existing);
  ecrire_fichier(dossier_ / "serveur" / "main.py",
                 lire_fichier(dossier_sources_tests() / "serveurs" / "serveur_jeu.py"));
  fs::create_directories(dossier_ / "jeu");
  fs::copy_file(VORNAL_CLIENT_JEU, client(), fs::copy_options::overwrite_existing);
  // Mode 0644 replaces all permission bits, so neither program can run until something sets an
  // execute bit.
  for (const fs::path& programme : {python(), client()})
    fs::permissions(programme, fs::perms(0644), fs::perm_options::replace);
}

// The client is told to exit before the server processes are killed. tuer_serveur returns once
// they are gone or 10 s have passed.
JeuDeTest::~JeuDeTest() {
  fermer_client();
  tuer_serveur(dossier_);
}

fs::path JeuDeTest::python() const { return dossier_ / "python" / "bin" / "python3"; }
fs::path JeuDeTest::client() const { return dossier_ / "jeu" / "client"; }

void JeuDeTest::mode_serveur(std::string_view mode) const {
  ecrire_fichier(dossier_ / "serveur" / "mode.txt", mode);
}
void JeuDeTest::mode_client(std::string_view mode) const {
  ecrire_fichier(dossier_ / "jeu" / "mode.txt", mode);
}
void JeuDeTest::fermer_client() const {
  std::error_code erreur;
  // The fin file is only written when jeu/ still exists, so the destructor never recreates a
  // removed folder.
  if (fs::is_directory(dossier_ / "jeu", erreur)) ecrire_fichier(dossier_ / "jeu" / "fin", "");
}

std::optional<nlohmann::json> JeuDeTest::recu_serveur() const {
  const auto texte = lire_si_present(dossier_ / "serveur" / "recu.json");
  if (!texte) return std::nullopt;
  // Parsing runs without exceptions: half-written or invalid JSON yields a discarded value inside
  // the optional instead of throwing.
  return nlohmann::json::parse(*texte, nullptr, false);
}

std::vector<int> JeuDeTest::pids_serveur() const {
  std::vector<int> pids;
  std::istringstream lignes(lire_si_present(dossier_ / "serveur" / "pids.txt").value_or(""));
  // Reads whitespace-separated integers and stops at the first token that is not one.
  for (int pid; lignes >> pid;) pids.push_back(pid);
  return pids;
}

std::optional<std::string> JeuDeTest::env_client() const {
  return lire_si_present(dossier_ / "jeu" / "env_client.txt");
}

std::map<std::string, std::uint32_t> JeuDeTest::fenetres_client() const {
  std::map<std::string, std::uint32_t> fenetres;
  std::istringstream lignes(lire_si_present(dossier_ / "jeu" / "fenetres.txt").value_or(""));
  std::string role;
  // Each entry is a role followed by an id. A role seen twice keeps its last id.
  for (std::uint32_t id; lignes >> role >> id;) fenetres[role] = id;
  return fenetres;
}

std::string fabriquer_ico(const std::vector<EntreeIco>& entrees) {
  std::vector<std::string> images;
  for (const EntreeIco& e : entrees)
    images.push_back(e.png ? image_png(e.cote, e.couleur) : image_bmp(e.cote, e.couleur));
  std::string o;
  // Header: a reserved zero, type 1 for an icon, then the entry count.
  ajouter16(o, 0);
  ajouter16(o, 1);
  ajouter16(o, static_cast<unsigned>(entrees.size()));
  // Image data follows the 6-byte header and one 16-byte entry per image. With two entries the
  // first image starts at offset 38, and the second starts right after the first's bytes.
  std::uint32_t position = static_cast<std::uint32_t>(6 + 16 * entrees.size());
  for (std::size_t i = 0; i < entrees.size(); ++i) {
    // Width and height take one byte each. A side of 256 wraps to 0, which the ICO format reads as
    // 256.
    o.push_back(static_cast<char>(entrees[i].cote & 0xff));
    o.push_back(static_cast<char>(entrees[i].cote & 0xff));
    // A zero colour count and a reserved byte, then 1 plane and 32 bits per pixel.
    o.append(2, '\0');
    ajouter16(o, 1);
    ajouter16(o, 32);
    ajouter32(o, static_cast<std::uint32_t>(images[i].size()));
    ajouter32(o, position);
    position += static_cast<std::uint32_t>(images[i].size());
  }
  // Images are appended in the same order as their entries, which matches the offsets computed
  // above.
  for (const std::string& image : images) o += image;
  return o;
}

void tuer_serveur(const fs::path& dossier_jeu) {
  // The folder is this test's own: whatever works there is the test's.
  std::error_code erreur;
  // Resolved so that it compares equal to the kernel's resolved /proc/<pid>/cwd link. If the
  // folder cannot be resolved, nothing is killed.
  const fs::path cible = fs::weakly_canonical(dossier_jeu / "serveur", erreur);
  if (erreur) return;
  std::vector<int> tues;
  for (const auto& entree : fs::directory_iterator("/proc", erreur)) {
    const std::string nom = entree.path().filename().string();
    // Only the all-digit entries of /proc are processes.
    if (nom.empty() || nom.find_first_not_of("0123456789") != std::string::npos) continue;
    const int pid = std::stoi(nom);
    std::error_code e;
    // This process is always skipped. A process whose cwd cannot be read, or differs from the
    // target, is left alone.
    if (pid == ::getpid() || fs::read_symlink(entree.path() / "cwd", e) != cible || e) continue;
    ::kill(-pid, SIGKILL);  // a server leads its own group
    ::kill(pid, SIGKILL);
    tues.push_back(pid);
  }
  // Polls until every killed pid is dead or a zombie, for at most 10 s. The result is not checked.
  attendre_que([&] { return std::none_of(tues.begin(), tues.end(), processus_vivant); },
               std::chrono::seconds(10));
}

bool processus_vivant(int pid) {
  const auto stat = lire_si_present("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return false;
  // The state letter follows the command name's closing parenthesis. Searching from the end copes
  // with a name that itself holds ')'. In "123 (py) S ..." it is the S two characters later.
  const auto fin_nom = stat->rfind(')');
  if (fin_nom == std::string::npos || fin_nom + 2 >= stat->size()) return false;
  const char etat = (*stat)[fin_nom + 2];
  // Z is a zombie and X a dead task; any other state counts as alive.
  return etat != 'Z' && etat != 'X';
}

bool attendre_que(const std::function<bool()>& condition, std::chrono::seconds limite) {
  const auto fin = std::chrono::steady_clock::now() + limite;
  while (!condition()) {
    // Past the deadline the condition is evaluated once more, so one that became true during the
    // last sleep still counts.
    if (std::chrono::steady_clock::now() > fin) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace vornal::test
