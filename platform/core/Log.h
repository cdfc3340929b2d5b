#pragma once
// The log: an ordinary and an error level. Every line is kept so that tests can read it.
#include <string>
#include <vector>

namespace engine {

class Log {
 public:
  enum class Level { Info, Error };
  struct Entry {
    Level level;
    std::string text;
  };

  static void Info(const std::string& text);
  static void Error(const std::string& text);

  static std::vector<Entry> Entries();
  // True when some line of that level contains `fragment`.
  static bool Contains(const std::string& fragment, Level level = Level::Info);
  static bool HasErrors();
  static void Clear();
  // Tests keep the console quiet; the lines are still kept.
  static void SetEcho(bool echo);
};

}  // namespace engine
