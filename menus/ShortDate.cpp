#include "menus/ShortDate.h"

#include <chrono>
#include <ctime>
#include <exception>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>

std::string ShortDate(Settings::DateTime date) {
  const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(date)};
  std::tm tm{};
  tm.tm_year = static_cast<int>(day.year()) - 1900;
  tm.tm_mon = static_cast<int>(static_cast<unsigned>(day.month())) - 1;
  tm.tm_mday = static_cast<int>(static_cast<unsigned>(day.day()));
  std::ostringstream out;
  // Without a language of its own the device writes the neutral form, with the whole year
  // (the C library's own short form would write 1111 as "11").
  const char* format = "%m/%d/%Y";
  try {
    std::locale device("");
    const std::string name = device.name();
    if (name != "C" && name != "POSIX" && name.rfind("C.", 0) != 0) {
      out.imbue(device);
      format = "%x";
    }
  } catch (const std::exception&) {
    // An unknown language setting: the neutral form.
  }
  out << std::put_time(&tm, format);
  return out.str();
}

std::string LastLoadText(Settings::DateTime lastClaim) {
  return "Last Load: " + (lastClaim <= Settings::FirstRunDate() ? std::string("never") : ShortDate(lastClaim));
}
