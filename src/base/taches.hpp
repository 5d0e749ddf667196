#pragma once
// Task commands run each on a thread of their own; nothing waits for them.

#include <functional>

namespace vornal {

void lancer_tache(std::function<void()> corps);

}  // namespace vornal
