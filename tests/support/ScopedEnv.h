#pragma once
// Sets (or, with nullopt, removes) an environment variable for one test.
#include <stdlib.h>

#include <optional>
#include <string>

namespace engine_test {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name(name) {
    if (const char* old = getenv(name)) previous = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (previous) setenv(name, previous->c_str(), 1);
    else unsetenv(name);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name;
  std::optional<std::string> previous;
};

}  // namespace engine_test
