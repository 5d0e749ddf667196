#pragma once
// The self-update's swap: the announced launcher is fetched beside the running
// one, then takes its name; the old file stays beside it as N.old.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "base/resultat.hpp"
#include "maj/manifeste.hpp"
#include "maj/parametres_maj.hpp"

namespace vornal {

// Downloads `annonce` to N.new beside `executable`, proves it runs as the
// announced version (`prouver_lanceur`), and swaps it in
// (`echanger_lanceur`). On success `executable` is the new launcher. A file
// that fails the proof is removed and its digest kept (refus_lanceur.hpp):
// that object is not fetched again. An object that is the running program
// itself is not fetched at all.
Resultat<void> remplacer_lanceur(const Lanceur& annonce, const std::filesystem::path& executable,
                                 const ParametresMaj& parametres);

// The steps of the swap, in their order.
enum class EtapeEchange : std::uint8_t {
  nouveau_pret,      // N.new has the program's permissions, its bytes on the disk
  ancien_retire,     // an earlier N.old is gone
  ancien_garde,      // the running program is N.old too
  nouveau_en_place,  // N.new renamed over N
};

// Gives the complete new launcher `nouveau` the running program's permissions
// and flushes it (a failure ends the update before the swap), keeps the
// running program as N.old by a second name (a copy where links are refused),
// then renames `nouveau` over `executable` in one step: whenever it stops,
// `executable` is the whole old or the whole new launcher. `apres` is called
// after each step (tests stop there).
Resultat<void> echanger_lanceur(const std::filesystem::path& executable,
                                const std::filesystem::path& nouveau,
                                const std::function<void(EtapeEchange)>& apres = {});

// Deletes the launcher left beside the new one, up to 40 tries 500 ms apart.
void supprimer_ancien_lanceur(const std::filesystem::path& ancien,
                              std::chrono::milliseconds pause = std::chrono::milliseconds(500));
// The same, running `entre_essais` after each failed try.
void supprimer_ancien_lanceur(const std::filesystem::path& ancien,
                              const std::function<void()>& entre_essais);

}  // namespace vornal
