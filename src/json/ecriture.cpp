#include "json/ecriture.hpp"

namespace vornal::json {

Flux::Flux(std::function<void(std::string_view)> deverser)
    : deverser_(std::move(deverser)),
      echappement_(
          std::make_shared<nlohmann::detail::output_string_adapter<char, std::string>>(tampon_),
          ' ', nlohmann::json::error_handler_t::replace) {
  tampon_.reserve(taille_morceau + 4096);
}

void Flux::chaine(std::string_view texte) {
  // The same escaping as texte_compact: plain UTF-8, invalid sequences as
  // U+FFFD. The one string value is reused, so no text is allocated anew.
  chaine_.get_ref<std::string&>().assign(texte);
  echappement_.dump(chaine_, false, false, 0);
  if (tampon_.size() >= taille_morceau) vider();
}

void Flux::vider() {
  if (tampon_.empty()) return;
  deverser_(tampon_);
  tampon_.clear();
}

}  // namespace vornal::json
