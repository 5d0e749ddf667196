#pragma once
// An exclusive lock held on a file by this process, released when the handle
// goes (or the process ends, even killed): two launchers never hold it at once.

#include <filesystem>
#include <optional>

#include "base/resultat.hpp"

namespace vornal::plateforme {

class VerrouFichier {
 public:
  // Takes the lock on the file (created when missing) without waiting: none
  // when another holder has it; the system's text when the file cannot be
  // opened.
  static Resultat<std::optional<VerrouFichier>> prendre(const std::filesystem::path& fichier);

  VerrouFichier(VerrouFichier&& autre) noexcept;
  VerrouFichier& operator=(VerrouFichier&& autre) noexcept;
  VerrouFichier(const VerrouFichier&) = delete;
  VerrouFichier& operator=(const VerrouFichier&) = delete;
  ~VerrouFichier();

 private:
  explicit VerrouFichier(int descripteur) : descripteur_(descripteur) {}

  int descripteur_ = -1;
};

}  // namespace vornal::plateforme
