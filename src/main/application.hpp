#pragma once
// What the commands need of the window shell. The shell implements it; tests
// use a recording implementation.

#include <nlohmann/json.hpp>
#include <string_view>

namespace vornal {

class Application {
 public:
  virtual ~Application() = default;

  // Emits the event with its payload to every web view; callable from any thread.
  virtual void emettre(std::string_view evenement, const nlohmann::json& charge) = 0;

  // Asks the application to exit with this code; callable from any thread.
  virtual void quitter(int code) = 0;
};

}  // namespace vornal
