#pragma once
// A shared library opened when it is first needed (dlopen) rather than with the program, and
// its functions by name. It stays loaded for the rest of the process.
#include <string>

namespace engine {

class LoadedLibrary {
 public:
  // Opens `file`; what fails is logged as an error naming `what` ("libcurl") and what the game
  // does without it ("the game plays offline").
  LoadedLibrary(const char* file, std::string what, std::string without);
  bool Loaded() const { return handle_ != nullptr; }
  // Points `function` at the library's function `name`; false (logged) when it has none.
  template <class Function>
  bool Bind(Function& function, const char* name) {
    function = reinterpret_cast<Function>(Find(name));
    return function != nullptr;
  }

 private:
  void* Find(const char* name);
  void* handle_ = nullptr;
  std::string what_, without_;
};

}  // namespace engine
