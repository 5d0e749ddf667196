#pragma once
// The parser run over a document with a handler of events: the part shared
// by the tree of free values and the filling of typed records.

#include <cstddef>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultat.hpp"
#include "json/citation.hpp"
#include "json/lecture.hpp"
#include "json/nombres.hpp"
#include "json/source_octets.hpp"

namespace vornal::json::detail {

constexpr std::size_t profondeur_max = 128;

// What the parser needs of a handler besides its events: the place of each
// value, the numbers the second pass replaced, and the syntax error.
class Gestionnaire {
 public:
  using number_integer_t = nlohmann::json::number_integer_t;
  using number_unsigned_t = nlohmann::json::number_unsigned_t;
  using number_float_t = nlohmann::json::number_float_t;
  using string_t = nlohmann::json::string_t;
  using binary_t = nlohmann::json::binary_t;

  Gestionnaire(std::string_view source, const std::size_t* lu,
               const std::vector<Etendue>* hors_double)
      : source_(source), lu_(lu), hors_double_(hors_double) {}

  bool binary(binary_t&) { return false; }
  bool parse_error(std::size_t, const std::string& dernier, const nlohmann::detail::exception& ex) {
    syntaxe_ = nettoyer(ex.what(), dernier, ex.id == 406);
    depassement_ = ex.id == 406;
    return false;
  }
  std::string& syntaxe() { return syntaxe_; }
  bool depassement() const { return depassement_; }

 protected:
  // The parser reads one byte past a number to find its end; when that byte
  // began a run of blanks, it was given the run's last blank next.
  std::size_t fin_nombre() const {
    std::size_t p = *lu_;
    if (p > 0 && p <= source_.size() && (source_[p - 1] < '0' || source_[p - 1] > '9')) {
      --p;
      while (p > 0 && est_blanc(source_[p - 1])) --p;
    }
    return p;
  }

  // The written form of the number ending there when the second pass
  // replaced it.
  std::optional<std::string_view> remplace(std::size_t fin) {
    if (!hors_double_ || suivant_ >= hors_double_->size() || (*hors_double_)[suivant_].fin != fin)
      return std::nullopt;
    const Etendue& e = (*hors_double_)[suivant_++];
    return source_.substr(e.debut, e.fin - e.debut);
  }

  // Containers open around the value being read, itself included.
  bool trop_profond(std::size_t ouverts) {
    if (ouverts < profondeur_max) return false;
    syntaxe_ = "imbrication trop profonde (128 niveaux ou plus)";
    return true;
  }

  static std::string hors_double_refuse(std::string_view ecrit) {
    return "number overflow parsing '" + citer_debut(ecrit) + "'";
  }

  std::string_view source_;
  const std::size_t* lu_;

 private:
  // The parser's own text without its "[json.exception…] parse error at …:"
  // prefix, since the caller places the error itself, and with the last
  // token it quotes cut short: its end for a syntax error, where the fault
  // is; its start for a number.
  static std::string nettoyer(std::string texte, std::string_view dernier, bool nombre) {
    if (auto fin = texte.find("] "); fin != std::string::npos) texte.erase(0, fin + 2);
    if (texte.starts_with("parse error")) {
      if (auto deux_points = texte.find(": "); deux_points != std::string::npos)
        texte.erase(0, deux_points + 2);
    }
    if (dernier.size() > longueur_citation) {
      if (auto cite = texte.find(dernier); cite != std::string::npos)
        texte.replace(cite, dernier.size(), nombre ? citer_debut(dernier) : citer_fin(dernier));
    }
    return texte;
  }

  const std::vector<Etendue>* hors_double_;
  std::size_t suivant_ = 0;
  std::string syntaxe_;
  bool depassement_ = false;
};

// Runs the parser over the document with a handler made afresh for each
// pass. The first pass does not follow the parser's place, which costs a
// store per byte: only a fault needs it, and then a second pass places it.
// The parser stops at a number beyond the double range even where nothing
// reads it, so then a pass reads a copy where those numbers are zeros of the
// same length and the handler is told where they were.
template <class G, class... Arguments>
Resultat<void> parcourir(std::string_view octets, std::optional<G>& gestionnaire,
                         Arguments&... arguments) {
  if (octets.starts_with("\xEF\xBB\xBF"))
    return Echec(situer(octets, 0, "marque d'ordre des octets refusee"));
  // A raw NUL is never valid JSON, and the parser would take it for the end.
  if (const void* nul = std::memchr(octets.data(), '\0', octets.size())) {
    const auto position = static_cast<std::size_t>(static_cast<const char*>(nul) - octets.data());
    return Echec(situer(octets, position, "octet nul"));
  }
  enum class Passe { rapide, suivie, remplacee };
  std::vector<Etendue> hors_double;
  std::string remplace;
  // The parser keeps every blank since its last token and quotes them all in
  // a syntax error: a long run of them is read only by the pass that
  // shortens it.
  std::size_t suite = 0;
  for (Passe passe = longs_blancs(octets, suite) ? Passe::suivie : Passe::rapide;;) {
    const std::string_view texte = passe == Passe::remplacee ? std::string_view(remplace) : octets;
    std::size_t lu = 0;
    gestionnaire.emplace(octets, &lu, passe == Passe::remplacee ? &hors_double : nullptr,
                         arguments...);
    const char* debut = texte.data();
    const char* fin = debut + texte.size();
    bool ok = false;
    try {
      // The first pass reads the bytes as they are: a fault is placed, and
      // its text made, by the pass that follows it.
      ok = passe == Passe::rapide
               ? nlohmann::json::sax_parse(debut, fin, &*gestionnaire)
               : nlohmann::json::sax_parse(IterateurTexte(debut, debut, fin, &lu),
                                           IterateurTexte(debut, fin, fin, &lu), &*gestionnaire);
    } catch (const std::exception& ex) {
      gestionnaire->syntaxe() = ex.what();
    }
    if (ok && (passe != Passe::rapide || !gestionnaire->echoue())) return {};
    if (passe != Passe::remplacee && !ok && gestionnaire->depassement()) {
      hors_double = nombres_hors_double(octets);
      if (!hors_double.empty()) {
        remplace = remplacer_par_zeros(octets, hors_double);
        passe = Passe::remplacee;
        continue;
      }
    }
    if (passe == Passe::rapide) {
      passe = Passe::suivie;
      continue;
    }
    const std::string& erreur = gestionnaire->syntaxe();
    return Echec(situer(octets, lu, erreur.empty() ? "document json invalide" : erreur));
  }
}

}  // namespace vornal::json::detail
