#include "platform/core/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace engine {
namespace {
namespace fs = std::filesystem;

std::mutex mutex;
std::vector<Log::Entry> entries;
bool echo = true;
Log::Level terminalLevel = Log::Level::Warning;
// A long run must not grow the kept lines without bound.
constexpr size_t kMaxEntries = 10000;

struct LogFile {
  std::FILE* file = nullptr;
  std::string path;
  std::uintmax_t maxBytes = Log::kFileBytes;
  std::uintmax_t bytes = 0;
} logFile;

std::string Stamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[40];
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  std::snprintf(text + length, sizeof text - length, ".%03d", static_cast<int>(millis));
  return text;
}

// The current file becomes FILE.1, FILE.1 becomes FILE.2 and so on; the oldest is dropped.
void Rotate(LogFile& f) {
  if (f.file) std::fclose(f.file);
  f.file = nullptr;
  std::error_code ignored;
  for (int n = Log::kKeptFiles; n >= 1; --n) {
    const fs::path from = n == 1 ? fs::path(f.path) : fs::path(f.path + "." + std::to_string(n - 1));
    fs::rename(from, f.path + "." + std::to_string(n), ignored);
  }
  f.file = std::fopen(f.path.c_str(), "a");
  f.bytes = 0;
}

void WriteFile(Log::Level level, const std::string& text) {
  LogFile& f = logFile;
  if (!f.file) return;
  if (f.bytes >= f.maxBytes) Rotate(f);
  if (!f.file) return;
  const int written = std::fprintf(f.file, "%s %-7s %s\n", Stamp().c_str(), Log::LevelName(level), text.c_str());
  if (written > 0) f.bytes += static_cast<std::uintmax_t>(written);
  // A crash must not take the last lines with it.
  std::fflush(f.file);
}

void Write(Log::Level level, const std::string& text) {
  std::lock_guard lock(mutex);
  if (entries.size() >= kMaxEntries) entries.erase(entries.begin(), entries.begin() + kMaxEntries / 2);
  entries.push_back({level, text});
  WriteFile(level, text);
  if (echo && level >= terminalLevel) {
    if (level == Log::Level::Info) std::fprintf(stdout, "%s\n", text.c_str());
    else std::fprintf(stderr, "%s: %s\n", Log::LevelName(level), text.c_str());
  }
}
}  // namespace

void Log::Info(const std::string& text) { Write(Level::Info, text); }
void Log::Warning(const std::string& text) { Write(Level::Warning, text); }
void Log::Error(const std::string& text) { Write(Level::Error, text); }

const char* Log::LevelName(Level level) {
  switch (level) {
    case Level::Info:
      return "info";
    case Level::Warning:
      return "warning";
    case Level::Error:
      return "error";
  }
  return "?";
}

std::vector<Log::Entry> Log::Entries() {
  std::lock_guard lock(mutex);
  return entries;
}

bool Log::Contains(const std::string& fragment, Level level) {
  std::lock_guard lock(mutex);
  for (const auto& e : entries)
    if (e.level == level && e.text.find(fragment) != std::string::npos) return true;
  return false;
}

bool Log::HasErrors() {
  std::lock_guard lock(mutex);
  for (const auto& e : entries)
    if (e.level == Level::Error) return true;
  return false;
}

void Log::Clear() {
  std::lock_guard lock(mutex);
  entries.clear();
}

void Log::SetEcho(bool on) {
  std::lock_guard lock(mutex);
  echo = on;
}

void Log::SetTerminalLevel(Level level) {
  std::lock_guard lock(mutex);
  terminalLevel = level;
}

bool Log::OpenFile(const std::string& path, std::uintmax_t maxBytes) {
  std::lock_guard lock(mutex);
  LogFile& f = logFile;
  if (f.file) std::fclose(f.file);
  f = LogFile{};
  std::error_code error;
  fs::create_directories(fs::path(path).parent_path(), error);
  f.path = path;
  f.maxBytes = maxBytes;
  f.file = std::fopen(path.c_str(), "a");
  if (!f.file) return false;
  f.bytes = fs::file_size(path, error);
  if (error) f.bytes = 0;
  return true;
}

void Log::CloseFile() {
  std::lock_guard lock(mutex);
  if (logFile.file) std::fclose(logFile.file);
  logFile = LogFile{};
}

}  // namespace engine
