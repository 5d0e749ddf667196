#pragma once
// What every harness shares: the input as text, and the stop on a broken
// property (libFuzzer keeps the input that caused it).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vornal::fuzz {

inline std::string_view octets(const std::uint8_t* donnees, std::size_t taille) {
  return {reinterpret_cast<const char*>(donnees), taille};
}

[[noreturn]] inline void faute(std::string_view quoi, std::string_view detail = {}) {
  std::fprintf(stderr, "\nfaute : %.*s\n%.*s\n", static_cast<int>(quoi.size()), quoi.data(),
               static_cast<int>(detail.size() > 2000 ? 2000 : detail.size()), detail.data());
  std::abort();
}

}  // namespace vornal::fuzz
