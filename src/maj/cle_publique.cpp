// The trusted manifest-signing key, given by the program that links this file
// (VORNAL_CLE_PUBLIQUE_TEXTE): kept out of the core library so that the test
// programs trust the test key whatever key the launcher is built with.
#include "maj/manifeste_signe.hpp"

namespace vornal {

std::string_view cle_publique_maj() { return VORNAL_CLE_PUBLIQUE_TEXTE; }

}  // namespace vornal
