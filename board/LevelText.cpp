/*
 * Cuts the level text into pieces and turns them into flags and numbers, with bad input giving an
 * empty result or 0 instead of an error. ParseBlocksType and ParseHealth both rest on ParseInt32,
 * which trims for itself. The pieces Split returns are views into the caller's text, so that text
 * must outlive them.
 */
#include "board/LevelText.h"

#include "board/BlocksTypes.h"

namespace {
// The range from tab to carriage return also covers line feed, vertical tab and form feed.
bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsWhite(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsWhite(s.back())) s.remove_suffix(1);
  return s;
}

// Optional sign, then digits only; nothing when the text is not a 32-bit number.
std::optional<int32_t> ParseInt32(std::string_view s) {
  s = Trim(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Checked after each digit, so the 64-bit value cannot overflow on long input. The one step
    // past INT32_MAX lets "-2147483648" through; without the minus sign the range check below
    // turns it away.
    if (value > int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(value);
}
}  // namespace

// Letters are case-sensitive, so 't' and 'T' are different types. Any other text must be a number,
// which is returned as it stands without a check against BlocksTypes.
std::optional<int32_t> ParseBlocksType(std::string_view text) {
  std::string_view name = Trim(text);
  if (name.size() == 1) {
    switch (name.front()) {
      case 's': return static_cast<int32_t>(BlocksTypes::s);
      case 't': return static_cast<int32_t>(BlocksTypes::t);
      case 'T': return static_cast<int32_t>(BlocksTypes::T);
      case 'h': return static_cast<int32_t>(BlocksTypes::h);
      case 'b': return static_cast<int32_t>(BlocksTypes::b);
      case 'l': return static_cast<int32_t>(BlocksTypes::l);
      case 'd': return static_cast<int32_t>(BlocksTypes::d);
      default: break;
    }
  }
  return ParseInt32(name);
}

namespace LevelText {

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, end - start));
    // A separator at the very end leaves start equal to the text's size, where substr still gives
    // a valid empty piece: "a|" splits into "a" and "".
    start = end + 1;
  }
}

bool IsFilled(std::string_view cell) {
  return cell.find_first_of("tThdbsl|") != std::string_view::npos && cell.find("null") == std::string_view::npos;
}

int32_t ParseHealth(std::string_view text) { return ParseInt32(text).value_or(0); }

}  // namespace LevelText
