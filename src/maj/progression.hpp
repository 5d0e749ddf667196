#pragma once
// The progress of one engine phase, sampled by a ticker and handed to a
// callback at once, then every 250 ms, then once more after the stop.

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>

#include "maj/classement.hpp"

namespace vornal {

struct Progression {
  std::string phase;  // "verification" or "telechargement"
  std::uint64_t fait = 0;
  std::uint64_t total = 0;
  double vitesse = 0.0;  // bytes per second, smoothed
  std::uint32_t fichiers_faits = 0;
  std::uint32_t fichiers_total = 0;

  bool operator==(const Progression&) const = default;
};

// Called from the ticker's thread; must be safe to call from any thread.
using RappelProgression = std::function<void(Progression)>;

// The speed smoothing: samples at least 0.5 s apart, 0.3 new + 0.7 old, the
// first sample taken as is. A smoothed speed only decays while nothing comes,
// so after `sans_octets_vitesse` without a byte it is 0 (no speed, no
// remaining time shown) until bytes flow again.
class Vitesse {
 public:
  using Horloge = std::chrono::steady_clock;
  static constexpr std::chrono::seconds sans_octets_vitesse{3};

  Vitesse(Horloge::time_point debut, std::uint64_t octets)
      : instant_(debut), octets_(octets), arrivee_(debut), octets_vus_(octets) {}
  // The smoothed speed after looking at the counter at `maintenant`.
  double echantillonner(Horloge::time_point maintenant, std::uint64_t octets);
  double valeur() const { return vitesse_; }

 private:
  Horloge::time_point instant_;
  std::uint64_t octets_;
  Horloge::time_point arrivee_;  // when the counter last went up
  std::uint64_t octets_vus_;
  double vitesse_ = 0.0;
};

// The ticker's body: reports until it has seen `arret`, then returns. Run it
// on a thread of its own (`std::jthread` hands it the stop token). The bytes
// of `octets_repris` count in `fait`, not in the speed.
void suivre_progression(const RappelProgression& rappel, const std::string& phase,
                        std::uint64_t total, std::uint32_t fichiers_total,
                        const Compteurs& compteurs, std::stop_token arret,
                        std::chrono::milliseconds intervalle = std::chrono::milliseconds(250));

// The payload of the event "progression": keys in field order, a non-finite
// speed as null.
nlohmann::ordered_json progression_json(const Progression& p);

}  // namespace vornal
