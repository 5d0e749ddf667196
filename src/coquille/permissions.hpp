#pragma once
// What the page may ask of the shell's own operations (config/permissions.json).
// The program's commands are not subject to it.

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vornal::coquille {

class Permissions {
 public:
  Permissions() = default;
  Permissions(std::span<const std::string_view> fenetres,
              std::span<const std::string_view> operations);

  // Whether the window with this label may call "groupe:operation".
  bool permet(std::string_view fenetre, std::string_view operation) const;

  std::size_t nombre_operations() const { return operations_.size(); }
  const std::set<std::string, std::less<>>& operations() const { return operations_; }

 private:
  std::set<std::string, std::less<>> fenetres_;
  std::set<std::string, std::less<>> operations_;
};

}  // namespace vornal::coquille
