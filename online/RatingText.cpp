#include "online/RatingText.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace {

constexpr std::string_view kEllipsis = "\u2026";
constexpr float kEllipsisEms = 1.0f;
constexpr float kBoldDigitEms = 0.70f;

// Advance widths in ems, rounded up by class: narrow letters and marks, wide letters, capitals,
// the rest of ASCII; any other script is taken as wide.
float Ems(char32_t c) {
  if (c < 0x80) {
    if (std::string_view(" !'(),-./:;I[]fijlrt|").find(static_cast<char>(c)) != std::string_view::npos) return 0.42f;
    if (std::string_view("%@MWmw").find(static_cast<char>(c)) != std::string_view::npos) return 1.0f;
    if (std::string_view("ckszvxy\"*").find(static_cast<char>(c)) != std::string_view::npos) return 0.60f;
    if (c >= 'A' && c <= 'Z') return 0.79f;
    return 0.64f;
  }
  return 1.0f;
}

// The code point starting at `i` (a broken sequence counts as one byte), and where the next starts.
char32_t Next(const std::string& text, size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
  char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
  size_t j = i + 1;
  for (; j < i + length && j < text.size() && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80; ++j)
    c = (c << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
  i = j;
  return c;
}

}  // namespace

std::string FitName(const std::string& name, float ems) {
  std::string out;
  size_t kept = 0;  // bytes of `out` that fit together with an ellipsis
  float width = 0;
  for (size_t i = 0; i < name.size();) {
    const size_t start = i;
    const char32_t read = Next(name, i);
    const bool control = read < 0x20 || read == 0x7F;
    width += Ems(control ? U' ' : read);
    if (width > ems) {
      out.resize(kept);
      return out + std::string(kEllipsis);
    }
    if (control)
      out += ' ';
    else
      out.append(name, start, i - start);
    if (width + kEllipsisEms <= ems) kept = out.size();
  }
  return out;
}

float FitNumberSize(size_t digits, float width, float fontSize) {
  if (digits == 0 || width <= 0) return fontSize;
  const float fits = width / (kBoldDigitEms * static_cast<float>(digits));
  return std::clamp(fits, fontSize / 2, fontSize);
}
