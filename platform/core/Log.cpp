#include "platform/core/Log.h"

#include <cstdio>
#include <mutex>

namespace engine {
namespace {
std::mutex mutex;
std::vector<Log::Entry> entries;
bool echo = true;
// A long run must not grow the kept lines without bound.
constexpr size_t kMaxEntries = 10000;

void Write(Log::Level level, const std::string& text) {
  std::lock_guard lock(mutex);
  if (entries.size() >= kMaxEntries) entries.erase(entries.begin(), entries.begin() + kMaxEntries / 2);
  entries.push_back({level, text});
  if (echo) std::fprintf(level == Log::Level::Error ? stderr : stdout, "%s%s\n",
                         level == Log::Level::Error ? "error: " : "", text.c_str());
}
}  // namespace

void Log::Info(const std::string& text) { Write(Level::Info, text); }
void Log::Error(const std::string& text) { Write(Level::Error, text); }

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

}  // namespace engine
