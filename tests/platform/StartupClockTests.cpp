// The process's age, as the cold-start measurement reads it.
#include <string>

#include <gtest/gtest.h>

#include "platform/core/StartupClock.h"
#include "tests/support/ScopedEnv.h"

using engine::StartupClock;

namespace {
// Taken as the test program loads: it started a little before this.
const long long loadedAt = StartupClock::MonotonicNanoseconds();
double MsSinceLoaded() { return static_cast<double>(StartupClock::MonotonicNanoseconds() - loadedAt) / 1e6; }
// The kernel counts in clock ticks; loading the program takes far less than ten seconds.
constexpr double kTickMs = 10, kLoadingMs = 10'000;
}  // namespace

TEST(StartupClockTest, ALaunchersClockReadingIsTakenForTheStart) {
  const long long twoSecondsAgo = StartupClock::MonotonicNanoseconds() - 2'000'000'000LL;
  engine_test::ScopedEnv launched(StartupClock::kLaunchedAtVariable, std::to_string(twoSecondsAgo));
  const double ms = StartupClock::MillisecondsSinceStart();
  EXPECT_GE(ms, 2000);
  EXPECT_LT(ms, 2000 + 60'000) << "the reading itself, not the kernel's record of this test program";
}

TEST(StartupClockTest, WithoutOneTheKernelsRecordOfTheProcessIsUsed) {
  for (const char* given : {"", "soon", "12ab", "-5", "0"}) {
    engine_test::ScopedEnv launched(StartupClock::kLaunchedAtVariable, std::string(given));
    const double ms = StartupClock::MillisecondsSinceStart();
    EXPECT_GE(ms, MsSinceLoaded() - kTickMs) << '"' << given << '"';
    EXPECT_LE(ms, MsSinceLoaded() + kLoadingMs) << '"' << given << '"';
  }
  engine_test::ScopedEnv unset(StartupClock::kLaunchedAtVariable, std::nullopt);
  const double first = StartupClock::MillisecondsSinceStart();
  EXPECT_GE(first, 0);
  EXPECT_GE(StartupClock::MillisecondsSinceStart(), first) << "it only grows";
}
