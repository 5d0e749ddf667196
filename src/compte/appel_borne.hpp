#pragma once
// Credential calls may block on an unlock prompt: each runs on a thread of
// its own, after the earlier ones (so a store and a later delete land in
// that order), and the caller waits for it only up to a bound.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vornal {

// True when `travail` finished within `limite`; otherwise it goes on alone
// and its outcome is dropped.
bool executer_borne(std::function<void()> travail, std::chrono::milliseconds limite);

template <class T>
std::optional<T> executer_borne(std::function<T()> travail, std::chrono::milliseconds limite) {
  auto resultat = std::make_shared<std::optional<T>>();
  // The result is read only once the worker has signalled its end.
  if (!executer_borne([resultat, travail = std::move(travail)] { *resultat = travail(); }, limite))
    return std::nullopt;
  return std::move(*resultat);
}

}  // namespace vornal
