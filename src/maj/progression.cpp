/*
 * Turns shared byte counters into progress reports. suivre_progression samples the counters, feeds
 * the bytes done to a Vitesse, and hands a Progression to the callback. It waits intervalle
 * between reports until the stop token fires, and progression_json renders one report.
 */
#include "maj/progression.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace vornal {

double Vitesse::echantillonner(Horloge::time_point maintenant, std::uint64_t octets) {
  if (octets > octets_vus_) {
    octets_vus_ = octets;
    arrivee_ = maintenant;
  } else if (maintenant - arrivee_ >= sans_octets_vitesse) {
    vitesse_ = 0.0;
    instant_ = maintenant;
    octets_ = octets;
    return vitesse_;
  }
  const double ecoule =
      maintenant > instant_ ? std::chrono::duration<double>(maintenant - instant_).count() : 0.0;
  // Samples under 0.5 s apart leave the speed unchanged. For example, 1 MB in 1 s against an old 2
  // MB/s gives 0.3·1 + 0.7·2 = 1.7 MB/s, and a counter that went down counts as 0.
  if (ecoule >= 0.5) {
    const double instantanee =
        static_cast<double>(octets >= octets_ ? octets - octets_ : 0) / ecoule;
    vitesse_ = vitesse_ == 0.0 ? instantanee : 0.3 * instantanee + 0.7 * vitesse_;
    instant_ = maintenant;
    octets_ = octets;
  }
  return vitesse_;
}

void suivre_progression(const RappelProgression& rappel, const std::string& phase,
                        std::uint64_t total, std::uint32_t fichiers_total,
                        const Compteurs& compteurs, std::stop_token arret,
                        std::chrono::milliseconds intervalle) {
  Vitesse vitesse(Vitesse::Horloge::now(), compteurs.octets_faits.load());
  std::mutex m;
  std::condition_variable_any reveil;
  for (;;) {
    // Read before the counters: a stop that comes later gets one more report.
    const bool fini = arret.stop_requested();
    const std::uint64_t octets = compteurs.octets_faits.load();
    const std::uint64_t repris = compteurs.octets_repris.load();
    vitesse.echantillonner(Vitesse::Horloge::now(), octets);
    // Resumed bytes count toward fait, and the sum is capped at total.
    rappel(Progression{phase, std::min(octets + repris, total), total, vitesse.valeur(),
                       static_cast<std::uint32_t>(compteurs.fichiers_faits.load()),
                       fichiers_total});
    if (fini) return;
    // Woken at once by the stop, so the last report follows it promptly.
    std::unique_lock verrou(m);
    // The predicate is always false, so only the interval or the stop ends the wait.
    reveil.wait_for(verrou, arret, intervalle, [] { return false; });
  }
}

nlohmann::ordered_json progression_json(const Progression& p) {
  nlohmann::ordered_json objet;
  objet["phase"] = p.phase;
  objet["fait"] = p.fait;
  objet["total"] = p.total;
  objet["vitesse"] = std::isfinite(p.vitesse) ? nlohmann::ordered_json(p.vitesse)
                                              : nlohmann::ordered_json(nullptr);
  objet["fichiers_faits"] = p.fichiers_faits;
  objet["fichiers_total"] = p.fichiers_total;
  return objet;
}

}  // namespace vornal
