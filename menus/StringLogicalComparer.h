#pragma once
// Natural order of texts: runs of digits compare by their value, so "a2" comes before "a10" and
// "9" before "10"; letters compare without regard to case.
#include <cstddef>
#include <string>
#include <string_view>

class StringLogicalComparer {
 public:
  StringLogicalComparer() = delete;

  // Negative when s1 sorts first, zero when equal, positive when s2 sorts first. A null text
  // sorts before any other.
  static int Compare(const std::string* s1, const std::string* s2);
  static int Compare(std::string_view s1, std::string_view s2);

 private:
  // Both positions stand on digits; moves each to the last digit of its run.
  static int CompareNum(const std::u32string& s1, size_t& i1, const std::u32string& s2, size_t& i2);
  // The first position after the digit run that starts at `start`, and the first after its
  // leading zeros.
  static void ScanNumEnd(const std::u32string& s, size_t start, size_t& end, size_t& nzStart);
};
