#include "platform/core/StartupClock.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace engine {
namespace {

long long Nanoseconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// The 22nd field of /proc/self/stat: clock ticks from boot to the process's start. The name
// in field 2 is in parentheses and may hold blanks, so counting starts after its last ')'.
bool BootTicksAtStart(long long& ticks) {
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t name = stat.rfind(')');
  if (name == std::string::npos) return false;
  std::istringstream fields(stat.substr(name + 1));
  std::string field;
  for (int i = 3; i <= 22; ++i)
    if (!(fields >> field)) return false;
  errno = 0;
  char* end = nullptr;
  ticks = std::strtoll(field.c_str(), &end, 10);
  return errno == 0 && end && *end == '\0';
}

struct Marks {
  std::vector<std::pair<const char*, long long>> at;  // the phase and the clock at its end
  double startMs = -1;                                   // the process's start, as read at the first mark
  bool stopped = false;
};
Marks& TheMarks() {
  static Marks marks;
  return marks;
}

}  // namespace

void StartupClock::Mark(const char* phase) {
  Marks& m = TheMarks();
  if (m.stopped) return;
  const long long now = MonotonicNanoseconds();
  if (m.at.empty()) m.startMs = MillisecondsSinceStart() - static_cast<double>(MonotonicNanoseconds() - now) / 1e6;
  m.at.emplace_back(phase, now);
}

void StartupClock::StopMarking() { TheMarks().stopped = true; }

std::vector<std::pair<std::string, double>> StartupClock::Phases() {
  const Marks& m = TheMarks();
  std::vector<std::pair<std::string, double>> out;
  for (size_t i = 0; i < m.at.size(); ++i)
    out.emplace_back(m.at[i].first, i == 0 ? m.startMs : static_cast<double>(m.at[i].second - m.at[i - 1].second) / 1e6);
  return out;
}

long long StartupClock::MonotonicNanoseconds() { return Nanoseconds(CLOCK_MONOTONIC); }

double StartupClock::MillisecondsSinceStart() {
  if (const char* given = std::getenv(kLaunchedAtVariable)) {
    char* end = nullptr;
    const long long launched = std::strtoll(given, &end, 10);
    if (end && *end == '\0' && launched > 0) return static_cast<double>(MonotonicNanoseconds() - launched) / 1e6;
  }
  long long ticks = 0;
  const long perSecond = sysconf(_SC_CLK_TCK);
  if (!BootTicksAtStart(ticks) || perSecond <= 0) return -1;
  const double started = static_cast<double>(ticks) * 1000.0 / static_cast<double>(perSecond);
  return static_cast<double>(Nanoseconds(CLOCK_BOOTTIME)) / 1e6 - started;
}

}  // namespace engine
