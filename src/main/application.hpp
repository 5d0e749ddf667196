#pragma once
// What the commands need of the window shell. The shell implements it; tests
// use a recording implementation.

#include <string>
#include <string_view>

namespace vornal {

class Application {
 public:
  virtual ~Application() = default;

  // Emits the event with its payload (JSON text, keys in the record's order)
  // to every web view; callable from any thread.
  virtual void emettre(std::string_view evenement, std::string charge_json) = 0;

  // Asks the application to exit with this code; callable from any thread.
  virtual void quitter(int code) = 0;
};

}  // namespace vornal
