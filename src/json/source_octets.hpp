#pragma once
// The bytes as the parser takes them: a whole text whose reading place is
// followed, or a file read piece after piece.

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

// An input iterator that publishes how far the parser has read, so that each
// value can be placed in the source.
class IterateurSuivi : public IterateurOctets {
 public:
  IterateurSuivi(const char* debut, const char* p, std::size_t* lu)
      : debut_(debut), p_(p), lu_(lu) {}
  reference operator*() const { return *p_; }
  IterateurSuivi& operator++() {
    ++p_;
    *lu_ = static_cast<std::size_t>(p_ - debut_);
    return *this;
  }
  IterateurSuivi operator++(int) {
    IterateurSuivi avant = *this;
    ++*this;
    return avant;
  }
  bool operator==(const IterateurSuivi& autre) const { return p_ == autre.p_; }

 private:
  const char* debut_;
  const char* p_;
  std::size_t* lu_;
};

// A file's bytes as the parser takes them, piece after piece. What the
// reading of a whole text checks before the parser sees it ends the input
// here and marks it refused: a NUL byte, which the parser would take for the
// end, and a first byte 0xEF, which may begin a byte-order mark the parser
// would skip.
class SourceMorceaux {
 public:
  explicit SourceMorceaux(const std::filesystem::path& chemin) : lecture_(chemin) {}

  bool ouverte() const { return lecture_.ouverte(); }
  bool refusee() const { return refusee_ || lecture_.echouee(); }

  bool epuisee() {
    if (p_ != fin_) return false;
    if (refusee_) return true;
    const std::string_view morceau = lecture_.suivant();
    if (morceau.empty()) return true;
    if ((premier_ && morceau.front() == '\xEF') ||
        std::memchr(morceau.data(), '\0', morceau.size())) {
      refusee_ = true;
      return true;
    }
    premier_ = false;
    p_ = morceau.data();
    fin_ = p_ + morceau.size();
    return false;
  }
  const char& courant() const { return *p_; }
  void avancer() { ++p_; }

 private:
  LectureParMorceaux lecture_;
  const char* p_ = nullptr;
  const char* fin_ = nullptr;
  bool premier_ = true;
  bool refusee_ = false;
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
