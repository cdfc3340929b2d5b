#include "menus/ShortDate.h"

#include <chrono>
#include <ctime>
#include <exception>
#include <iomanip>
#include <locale>
#include <sstream>

std::string ShortDate(Settings::DateTime date) {
  const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(date)};
  std::tm tm{};
  tm.tm_year = static_cast<int>(day.year()) - 1900;
  tm.tm_mon = static_cast<int>(static_cast<unsigned>(day.month())) - 1;
  tm.tm_mday = static_cast<int>(static_cast<unsigned>(day.day()));
  std::ostringstream out;
  try {
    out.imbue(std::locale(""));
  } catch (const std::exception&) {
    // An unknown language setting: the neutral form.
  }
  out << std::put_time(&tm, "%x");
  return out.str();
}
