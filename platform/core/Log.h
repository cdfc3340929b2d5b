#pragma once
// The log: info, warning and error lines. Every line is kept in memory so that tests can read it,
// written to the log file when one is open, and shown on the terminal from the terminal's level
// up (warnings and errors unless set lower).
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class Log {
 public:
  enum class Level { Info, Warning, Error };
  struct Entry {
    Level level;
    std::string text;
  };
  // The size at which the log file is put aside for a new one.
  static constexpr std::uintmax_t kFileBytes = 1 << 20;
  // The files put aside that are kept: FILE.1 (the newest) to FILE.N.
  static constexpr int kKeptFiles = 2;

  static void Info(const std::string& text);
  static void Warning(const std::string& text);
  static void Error(const std::string& text);

  static std::vector<Entry> Entries();
  // True when some line of that level contains `fragment`.
  static bool Contains(const std::string& fragment, Level level = Level::Info);
  static bool HasErrors();
  static void Clear();
  // Tests keep the terminal quiet; the lines are still kept.
  static void SetEcho(bool echo);
  // Lines of this level and above are shown on the terminal: info on stdout, the others on stderr.
  static void SetTerminalLevel(Level level);

  // From now on every line is appended to `path` too, with its time and level; past `maxBytes` the
  // file is moved to `path`.1 (and the older ones one number up) and a new one begun. False (and
  // the log goes on without a file) when the file cannot be opened.
  static bool OpenFile(const std::string& path, std::uintmax_t maxBytes = kFileBytes);
  static void CloseFile();

  static const char* LevelName(Level level);
};

}  // namespace engine
