#include "server/ServerLog.h"

#include <time.h>

#include <cstdio>
#include <mutex>

namespace dbserver {
namespace {

// Made on first use: a sink may be set from another file's static initialiser.
struct Sink {
  std::mutex mutex;
  std::function<void(const std::string&)> write;
};
Sink& TheSink() {
  static Sink sink;
  return sink;
}

void Write(const char* level, const std::string& text) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  gmtime_r(&now.tv_sec, &parts);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, now.tv_nsec / 1000000);
  const std::string line = std::string(stamp) + " " + level + text;
  Sink& sink = TheSink();
  std::lock_guard lock(sink.mutex);
  if (sink.write) {
    sink.write(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

void LogInfo(const std::string& text) { Write("", text); }
void LogError(const std::string& text) { Write("error: ", text); }

void SetLogSink(std::function<void(const std::string&)> newSink) {
  Sink& sink = TheSink();
  std::lock_guard lock(sink.mutex);
  sink.write = std::move(newSink);
}

}  // namespace dbserver
