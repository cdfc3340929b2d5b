#pragma once
// How long the process has been running, for measuring start-up. A launcher that wants it exact
// puts its CLOCK_MONOTONIC reading, taken just before it starts the process, in
// BALLGAME_LAUNCHED_AT_NS; otherwise the kernel's record of the process's start is used, which
// counts in clock ticks (10 ms on most systems).
namespace engine {

class StartupClock {
 public:
  static constexpr const char* kLaunchedAtVariable = "BALLGAME_LAUNCHED_AT_NS";
  // Milliseconds since the process started; negative when that cannot be told.
  static double MillisecondsSinceStart();
  // CLOCK_MONOTONIC now, in nanoseconds.
  static long long MonotonicNanoseconds();
};

}  // namespace engine
