#include <gtest/gtest.h>

#include <chrono>

#include "menus/ShortDate.h"
#include "tests/support/ScopedEnv.h"

using namespace std::chrono;

// A device without a language of its own writes the whole year: the first-run date 1 January
// 1111 must not read as 2011.
TEST(ShortDateTest, TheNeutralFormKeepsTheWholeYear) {
  for (const char* neutral : {"C", "POSIX", "C.UTF-8"}) {
    engine_test::ScopedEnv all("LC_ALL", neutral);
    EXPECT_EQ(ShortDate(sys_days{year{1111} / 1 / 1}), "01/01/1111") << neutral;
    EXPECT_EQ(ShortDate(sys_days{year{2026} / 12 / 24} + hours{23}), "12/24/2026") << neutral;
  }
}
