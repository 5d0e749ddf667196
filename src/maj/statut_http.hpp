#pragma once
// HTTP status codes and client failures as the update engine's messages
// show them.

#include <string>

namespace vornal {

// "404 Not Found": the code, a blank and its reason phrase of RFC 9110, or
// "<unknown status code>" for a code without one (306 and 418 included).
std::string texte_statut(long code);

// The HTTP client's text for a failed transfer: its error buffer's when it
// holds one, else the code's. A head too large for the client to hold comes
// as "Out of memory", which is the server's fault: it reads as an invalid
// answer.
std::string texte_echec_client(int code_curl, const char* tampon);

}  // namespace vornal
