#pragma once
// When the record of installed files is rewritten during the downloads. Many
// small files must not rewrite it quadratically: a file left out of it costs
// a re-hash of that file on the next run, so a write waits until what it
// would save is worth the last write's size, and then keeps a gap of a few
// times what the last write took (at least `intervalle`). Time comes from the
// caller.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vornal {

class CadenceEtat {
 public:
  using Horloge = std::chrono::steady_clock;

  // `derniere`: when the record was last written (the epoch for never).
  CadenceEtat(Horloge::duration intervalle, Horloge::time_point derniere)
      : intervalle_(intervalle), derniere_(derniere) {}

  // A file of `taille` bytes done at `maintenant`: whether to write now.
  // Otherwise a write may become due later (`echeance`).
  bool fichier_fait(std::uint64_t taille, Horloge::time_point maintenant);
  // A write held back for its gap: when it falls due.
  std::optional<Horloge::time_point> echeance() const { return echeance_; }
  bool due(Horloge::time_point maintenant) const { return echeance_ && maintenant >= *echeance_; }
  // Files done since the last write.
  std::size_t non_inscrits() const { return non_inscrits_; }
  // A write from `debut` to `fin`, of `octets` when it succeeded.
  void ecrit(Horloge::time_point debut, Horloge::time_point fin,
             std::optional<std::uint64_t> octets);

 private:
  // What one more file costs to check again, besides its bytes.
  static constexpr std::uint64_t cout_fichier = 256;

  Horloge::duration intervalle_;
  Horloge::time_point derniere_;
  Horloge::duration duree_derniere_{};
  std::uint64_t octets_derniere_ = 0;
  std::uint64_t a_risque_ = 0;    // bytes of the files done since, plus cout_fichier each
  std::size_t non_inscrits_ = 0;  // files done since
  std::optional<Horloge::time_point> echeance_;
};

}  // namespace vornal
