#pragma once
// The self-update's swap: the announced launcher is fetched beside the running
// one, then takes its name; the old file stays beside it as N.old.

#include <chrono>
#include <filesystem>
#include <functional>

#include "base/resultat.hpp"
#include "maj/manifeste.hpp"
#include "maj/parametres_maj.hpp"

namespace vornal {

// Downloads `annonce` to N.new beside `executable`, gives it the running
// program's permissions (a failure ends the update before the swap) and swaps
// the two names (restoring the old file when the second rename fails). On
// success `executable` is the new launcher.
Resultat<void> remplacer_lanceur(const Lanceur& annonce, const std::filesystem::path& executable,
                                 const ParametresMaj& parametres);

// Deletes the launcher left beside the new one, up to 40 tries 500 ms apart.
void supprimer_ancien_lanceur(const std::filesystem::path& ancien,
                              std::chrono::milliseconds pause = std::chrono::milliseconds(500));
// The same, running `entre_essais` after each failed try.
void supprimer_ancien_lanceur(const std::filesystem::path& ancien, const std::function<void()>& entre_essais);

}  // namespace vornal
