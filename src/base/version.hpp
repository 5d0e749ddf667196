#pragma once

namespace vornal {

// The launcher's one version constant: log start line, snapshot, user agent
// and the self-update comparison all read it.
inline constexpr const char* version_lanceur = "0.1.5";

}  // namespace vornal
