#include "platform/core/Calendar.h"

#include <ctime>

namespace engine {
namespace {
std::optional<std::chrono::year_month_day> fixedToday;
}

std::chrono::year_month_day Calendar::Today() {
  if (fixedToday) return *fixedToday;
  // The local date, not the UTC one: a player east or west of Greenwich sees the day turn at
  // their own midnight.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return std::chrono::year{local.tm_year + 1900} / static_cast<unsigned>(local.tm_mon + 1) /
         static_cast<unsigned>(local.tm_mday);
}

void Calendar::SetToday(std::optional<std::chrono::year_month_day> day) { fixedToday = day; }

}  // namespace engine
