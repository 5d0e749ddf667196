/*
 * Chooses whether the view uses WebKit's own acceleration policy or none. An explicit override of
 * "oui" or "non" wins, then a request for software GL, and otherwise sonder looks for a usable
 * render node whose kernel driver is not a known GPU-less one; the reason string gathers what was
 * seen, for the log.
 */
#include "coquille/acceleration.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

namespace vornal::coquille {

namespace {

namespace fs = std::filesystem;

// Kernel drivers that give a render node without a GPU behind it: Mesa
// renders on them in software.
constexpr std::array<std::string_view, 2> pilotes_sans_gpu = {"vgem", "vkms"};

// Takes the first node, in name order, that is readable, writable and not driven by vgem or vkms;
// each node it skips is listed in the reason, for example "renderD128 inaccessible, renderD129
// sans GPU (vkms)".
ChoixAcceleration sonder(const fs::path& dri, const fs::path& drm) {
  std::error_code erreur;
  std::vector<fs::path> noeuds;
  for (const auto& entree : fs::directory_iterator(dri, erreur)) {
    if (entree.path().filename().string().starts_with("renderD")) noeuds.push_back(entree.path());
  }
  // A missing or unreadable dri folder also ends here, since iteration errors leave the list
  // empty.
  if (noeuds.empty()) return {false, "aucun noeud de rendu sous " + dri.string()};
  std::sort(noeuds.begin(), noeuds.end());
  std::string vus;
  for (const auto& noeud : noeuds) {
    const auto nom = noeud.filename().string();
    if (::access(noeud.c_str(), R_OK | W_OK) != 0) {
      vus += (vus.empty() ? "" : ", ") + nom + " inaccessible";
      continue;
    }
    const auto pilote =
        fs::read_symlink(drm / nom / "device" / "driver", erreur).filename().string();
    if (!pilote.empty() && std::find(pilotes_sans_gpu.begin(), pilotes_sans_gpu.end(), pilote) !=
                               pilotes_sans_gpu.end()) {
      vus += (vus.empty() ? "" : ", ") + nom + " sans GPU (" + pilote + ")";
      continue;
    }
    return {true, noeud.string() + (pilote.empty() ? "" : ", pilote " + pilote)};
  }
  return {false, vus};
}

}  // namespace

ChoixAcceleration choisir_acceleration(std::optional<std::string_view> demande, bool gl_logiciel,
                                       const fs::path& dri, const fs::path& drm) {
  const std::string variable(variable_acceleration);
  if (demande == "oui") return {true, variable + "=oui"};
  if (demande == "non") return {false, variable + "=non"};
  std::string note;
  // Any other non-empty value, such as "peut-etre", is treated as "auto" and noted as ",
  // VORNAL_ACCELERATION=peut-etre ignoree" after the reason.
  if (demande && !demande->empty() && *demande != "auto")
    note = ", " + variable + "=" + std::string(*demande) + " ignoree";
  if (gl_logiciel) return {false, "LIBGL_ALWAYS_SOFTWARE" + note};
  auto choix = sonder(dri, drm);
  choix.raison += note;
  return choix;
}

}  // namespace vornal::coquille
