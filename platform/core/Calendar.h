#pragma once
// The date on the device's own calendar (its local time zone). Tests and scripted runs can fix
// "today", so that code that compares dates runs the same on any day.
#include <chrono>
#include <optional>

namespace engine {

class Calendar {
 public:
  static std::chrono::year_month_day Today();
  // From now on Today() gives `day`; nullopt gives the clock back.
  static void SetToday(std::optional<std::chrono::year_month_day> day);
};

}  // namespace engine
