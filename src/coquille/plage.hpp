#pragma once
// Byte-range answers for the page scheme: the media pipeline asks for the
// video by ranges and stalls on a server that ignores them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vornal::coquille {

struct ReponsePlage {
  int statut = 200;           // 200 whole file, 206 one slice, 416 outside the file
  std::size_t debut = 0;      // first byte sent
  std::size_t longueur = 0;   // bytes sent (Content-Length)
  std::string content_range;  // empty for 200
};

// The answer to a request with this Range header (none: the whole file). One
// "bytes=" range is honoured; several ranges or a malformed header get the
// whole file, as a server may always do.
ReponsePlage repondre_plage(std::optional<std::string_view> entete, std::size_t taille);

}  // namespace vornal::coquille
