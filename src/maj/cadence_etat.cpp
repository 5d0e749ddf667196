/*
 * Paces state writes during file work. fichier_fait adds each file's size plus a fixed cost and
 * asks for a write when enough is at risk and the pause has passed; ecrit records it and clears
 * the counters.
 */
#include "maj/cadence_etat.hpp"

#include <algorithm>

namespace vornal {

bool CadenceEtat::fichier_fait(std::uint64_t taille, Horloge::time_point maintenant) {
  ++non_inscrits_;
  a_risque_ += taille + cout_fichier;
  if (a_risque_ < octets_derniere_) return false;
  // The pause is the longer of the interval and four times the last write's duration; for example,
  // with a 1 s interval, a 400 ms write waits 1.6 s.
  const auto prochaine = derniere_ + std::max<Horloge::duration>(intervalle_, duree_derniere_ * 4);
  if (maintenant >= prochaine) return true;
  if (!echeance_) echeance_ = prochaine;
  return false;
}

void CadenceEtat::ecrit(Horloge::time_point debut, Horloge::time_point fin,
                        std::optional<std::uint64_t> octets) {
  derniere_ = fin;
  duree_derniere_ = fin - debut;
  if (octets) octets_derniere_ = *octets;
  echeance_.reset();
  a_risque_ = 0;
  non_inscrits_ = 0;
}

}  // namespace vornal
