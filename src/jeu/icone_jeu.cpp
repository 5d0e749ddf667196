/*
 * Polls the client's X11 windows once per pause and sets the icon on every window found, counting
 * cycles run and cycles that found windows. It stops at the cycle cap, at the application cap, or
 * as soon as the display reports coupe.
 */
#include "jeu/icone_jeu.hpp"

#include <thread>

#include "plateforme/fenetres_x11.hpp"

namespace vornal {

BilanIcone appliquer_icone(const std::filesystem::path& icone, int pid_client,
                           const CadenceIcone& cadence) {
  BilanIcone bilan;
  const auto ecran = plateforme::EcranX11::ouvrir();
  // No display opened: both counts stay zero.
  if (!ecran) return bilan;
  while (bilan.cycles < cadence.cycles_max) {
    std::this_thread::sleep_for(cadence.pause);
    const auto fenetres = ecran->fenetres_du_processus(pid_client);
    // Checked before counting, so a cut display does not count a cycle.
    if (ecran->coupe()) break;
    ++bilan.cycles;
    if (fenetres.empty()) continue;
    // Both sizes loaded afresh each time; a size that fails is left out.
    std::vector<plateforme::ImageIcone> images;
    for (int cote : {plateforme::cote_grande_icone, plateforme::cote_petite_icone}) {
      if (auto image = plateforme::charger_icone(icone, cote)) images.push_back(std::move(*image));
    }
    if (!images.empty()) {
      for (std::uint32_t fenetre : fenetres) ecran->poser_icone(fenetre, images);
    }
    // With the defaults, the sixth cycle that finds windows ends the loop; otherwise 240 cycles of
    // 500 ms, two minutes.
    if (++bilan.applications == cadence.applications_max) break;
  }
  return bilan;
}

}  // namespace vornal
