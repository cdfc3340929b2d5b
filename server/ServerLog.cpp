#include "server/ServerLog.h"

#include <time.h>

#include <cstdio>
#include <mutex>

namespace dbserver {
namespace {

std::mutex mutex;
std::function<void(const std::string&)> sink;

void Write(const char* level, const std::string& text) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  gmtime_r(&now.tv_sec, &parts);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, now.tv_nsec / 1000000);
  const std::string line = std::string(stamp) + " " + level + text;
  std::lock_guard lock(mutex);
  if (sink) {
    sink(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

void LogInfo(const std::string& text) { Write("", text); }
void LogError(const std::string& text) { Write("error: ", text); }

void SetLogSink(std::function<void(const std::string&)> newSink) {
  std::lock_guard lock(mutex);
  sink = std::move(newSink);
}

}  // namespace dbserver
