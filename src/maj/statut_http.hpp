#pragma once
// HTTP status codes as the update engine's messages show them.

#include <string>

namespace vornal {

// "404 Not Found": the code, a blank and its reason phrase of RFC 9110, or
// "<unknown status code>" for a code without one (306 and 418 included).
std::string texte_statut(long code);

}  // namespace vornal
