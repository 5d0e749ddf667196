/*
 * Starts each task body on a detached thread and returns at once.
 */
#include "base/taches.hpp"

#include <thread>

namespace vornal {

void lancer_tache(std::function<void()> corps) { std::thread(std::move(corps)).detach(); }

}  // namespace vornal
