#pragma once
// The bytes as the parser takes them: a whole text with its reading place
// followed and long runs of blanks shortened, for the pass that places a
// fault, or a file read piece after piece as it is.

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string_view>

#include "base/fichiers_texte.hpp"

namespace vornal::json::detail {

// What the parser asks of an iterator over the bytes it reads.
struct IterateurOctets {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;
};

inline bool est_blanc(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// A run of blanks longer than this is read through Blancs below, so that a
// fault after it quotes little of it.
constexpr std::size_t blancs_max = 4096;

// Whether the bytes, after `suite` blanks (updated), hold such a run.
inline bool longs_blancs(std::string_view octets, std::size_t& suite) {
  for (const char c : octets) {
    suite = est_blanc(c) ? suite + 1 : 0;
    if (suite > blancs_max) return true;
  }
  return false;
}

// Outside strings a run of blanks is one separator to the parser, yet its
// lexer keeps every byte skipped since the last token began and quotes them
// all in a syntax error, each line feed spelled "<U+000A>": megabytes of
// blanks before a fault cost a text eight times their size. The parser is
// given only the first and the last blank of each run, so what it reads is
// the same, and so is the place of everything after the run.
class Blancs {
 public:
  // The byte at `p` was read: where the parser's next byte is, up to `fin`.
  const char* apres(const char* p, const char* fin) {
    const char c = *p++;
    if (chaine_) {
      if (echappement_) {
        echappement_ = false;
      } else if (c == '\\') {
        echappement_ = true;
      } else if (c == '"') {
        chaine_ = false;
      }
      return p;
    }
    if (c == '"') {
      chaine_ = true;
    } else if (est_blanc(c) && p != fin && est_blanc(*p)) {
      while (p + 1 != fin && est_blanc(p[1])) ++p;
    }
    return p;
  }

 private:
  bool chaine_ = false;
  bool echappement_ = false;
};

// An input iterator over a whole text that publishes how far the parser has
// read, so that each value can be placed in the source (a store per byte,
// which only the placing of a fault needs).
class IterateurTexte : public IterateurOctets {
 public:
  IterateurTexte(const char* debut, const char* p, const char* fin, std::size_t* lu)
      : debut_(debut), p_(p), fin_(fin), lu_(lu) {}
  reference operator*() const { return *p_; }
  IterateurTexte& operator++() {
    p_ = blancs_.apres(p_, fin_);
    *lu_ = static_cast<std::size_t>(p_ - debut_);
    return *this;
  }
  IterateurTexte operator++(int) {
    IterateurTexte avant = *this;
    ++*this;
    return avant;
  }
  bool operator==(const IterateurTexte& autre) const { return p_ == autre.p_; }

 private:
  const char* debut_;
  const char* p_;
  const char* fin_;
  std::size_t* lu_;
  Blancs blancs_;
};

// A file's bytes as the parser takes them, piece after piece. What the
// reading of a whole text checks before the parser sees it ends the input
// here and marks it refused: a NUL byte, which the parser would take for the
// end, a first byte 0xEF, which may begin a byte-order mark the parser
// would skip, and a long run of blanks, which the whole text's reading
// shortens.
class SourceMorceaux {
 public:
  explicit SourceMorceaux(const std::filesystem::path& chemin) : lecture_(chemin) {}

  bool ouverte() const { return lecture_.ouverte(); }
  bool refusee() const { return refusee_ || lecture_.echouee(); }

  // Asked before each byte: the next piece is loaded out of the parser's loop.
  bool epuisee() { return p_ == fin_ && !charger(); }
  const char& courant() const { return *p_; }
  // A fault sends the reading to the whole text, whose pass places it: the
  // blanks need no shortening here.
  void avancer() { ++p_; }

 private:
  // The next piece in place; false at the end or when refused.
  [[gnu::noinline]] bool charger() {
    if (refusee_) return false;
    const std::string_view morceau = lecture_.suivant();
    if (morceau.empty()) return false;
    if ((premier_ && morceau.front() == '\xEF') ||
        std::memchr(morceau.data(), '\0', morceau.size()) || longs_blancs(morceau, blancs_)) {
      refusee_ = true;
      return false;
    }
    premier_ = false;
    p_ = morceau.data();
    fin_ = p_ + morceau.size();
    return true;
  }

  LectureParMorceaux lecture_;
  const char* p_ = nullptr;
  const char* fin_ = nullptr;
  bool premier_ = true;
  bool refusee_ = false;
  std::size_t blancs_ = 0;  // ending the pieces so far
};

// An input iterator over that source; the default one is its end.
class IterateurMorceaux : public IterateurOctets {
 public:
  IterateurMorceaux() = default;
  explicit IterateurMorceaux(SourceMorceaux* source) : source_(source) {}
  reference operator*() const { return source_->courant(); }
  IterateurMorceaux& operator++() {
    source_->avancer();
    return *this;
  }
  IterateurMorceaux operator++(int) {
    IterateurMorceaux avant = *this;
    ++*this;
    return avant;
  }
  bool operator==(const IterateurMorceaux& autre) const { return fini() == autre.fini(); }

 private:
  bool fini() const { return !source_ || source_->epuisee(); }

  SourceMorceaux* source_ = nullptr;
};

}  // namespace vornal::json::detail
