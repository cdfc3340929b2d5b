#pragma once
// How long the process has been running, for measuring start-up. A launcher that wants it exact
// puts its CLOCK_MONOTONIC reading, taken just before it starts the process, in
// BALLGAME_LAUNCHED_AT_NS; otherwise the kernel's record of the process's start is used, which
// counts in clock ticks (10 ms on most systems).
#include <string>
#include <utility>
#include <vector>

namespace engine {

class StartupClock {
 public:
  static constexpr const char* kLaunchedAtVariable = "BALLGAME_LAUNCHED_AT_NS";
  // Milliseconds since the process started; negative when that cannot be told.
  static double MillisecondsSinceStart();
  // CLOCK_MONOTONIC now, in nanoseconds.
  static long long MonotonicNanoseconds();

  // Start-up in phases: each mark ends the phase named, from the mark before it (the first from
  // the process's start), until the first frame is presented; later marks are not kept.
  static void Mark(const char* phase);
  static void StopMarking();
  // The phases marked, with their milliseconds, in order.
  static std::vector<std::pair<std::string, double>> Phases();
};

}  // namespace engine
