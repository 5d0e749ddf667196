#pragma once
// Reading a command's arguments by key, with the bridge's type rules.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/resultat.hpp"
#include "commandes/commandes.hpp"

namespace vornal {

// "commande {commande} : argument {cle} invalide : {description}".
std::string texte_argument_invalide(std::string_view commande, std::string_view cle,
                                    std::string_view description);

Resultat<std::string> argument_texte(const Appel& appel, std::string_view cle);
Resultat<bool> argument_booleen(const Appel& appel, std::string_view cle);
Resultat<std::uint32_t> argument_u32(const Appel& appel, std::string_view cle);

}  // namespace vornal
