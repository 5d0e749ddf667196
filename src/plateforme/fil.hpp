#pragma once
// A thread with a stack size of our choosing, which the standard thread
// cannot give.

#include <cstddef>
#include <functional>

#include "base/resultat.hpp"

namespace vornal::plateforme {

// Runs `corps` on a new thread with a stack of `pile` bytes and waits for it;
// the error is the system's text when the thread cannot be created.
Resultat<void> executer_sur_fil(std::size_t pile, std::function<void()> corps);

}  // namespace vornal::plateforme
