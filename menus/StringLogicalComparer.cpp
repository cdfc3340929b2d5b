#include "menus/StringLogicalComparer.h"

#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>

namespace {

std::u32string Decode(std::string_view text) {
  std::u32string out;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
  }
  return out;
}

bool IsDigit(char32_t c) { return u_isdigit(static_cast<UChar32>(c)); }
bool IsLetter(char32_t c) { return u_isalpha(static_cast<UChar32>(c)); }
bool IsLetterOrDigit(char32_t c) { return u_isalnum(static_cast<UChar32>(c)); }

// Lower case as the device's language has it: Turkish and Azeri keep the dotted and dotless i
// apart.
int ToLower(char32_t c) {
  static const bool turkic = [] {
    const char* language = uloc_getDefault();
    return std::strncmp(language, "tr", 2) == 0 || std::strncmp(language, "az", 2) == 0;
  }();
  if (turkic && c == U'I') return 0x0131;
  if (turkic && c == U'\u0130') return 'i';
  return u_tolower(static_cast<UChar32>(c));
}

}  // namespace

int StringLogicalComparer::Compare(const std::string* s1, const std::string* s2) {
  if (!s1 && !s2) return 0;
  if (!s1) return -1;
  if (!s2) return 1;
  return Compare(std::string_view(*s1), std::string_view(*s2));
}

int StringLogicalComparer::Compare(std::string_view text1, std::string_view text2) {
  if (text1.empty() && text2.empty()) return 0;
  if (text1.empty()) return -1;
  if (text2.empty()) return 1;
  const std::u32string s1 = Decode(text1), s2 = Decode(text2);

  const bool first1 = IsLetterOrDigit(s1[0]), first2 = IsLetterOrDigit(s2[0]);
  if (first1 && !first2) return 1;
  if (first2 && !first1) return -1;

  size_t i1 = 0, i2 = 0;
  while (true) {
    const bool c1 = IsDigit(s1[i1]), c2 = IsDigit(s2[i2]);
    if (!c1 && !c2) {
      const bool l1 = IsLetter(s1[i1]), l2 = IsLetter(s2[i2]);
      if (l1 && l2) {
        if (int r = ToLower(s1[i1]) - ToLower(s2[i2])) return r;
      } else if (!l1 && !l2) {
        if (int r = static_cast<int>(s1[i1]) - static_cast<int>(s2[i2])) return r;
      } else {
        return l2 ? -1 : 1;
      }
    } else if (c1 != c2) {
      return c1 ? -1 : 1;
    } else if (int r = CompareNum(s1, i1, s2, i2)) {
      return r;
    }
    ++i1;
    ++i2;
    if (i1 >= s1.size()) return i2 >= s2.size() ? 0 : -1;
    if (i2 >= s2.size()) return 1;
  }
}

int StringLogicalComparer::CompareNum(const std::u32string& s1, size_t& i1, const std::u32string& s2, size_t& i2) {
  size_t end1, nz1, end2, nz2;
  ScanNumEnd(s1, i1, end1, nz1);
  ScanNumEnd(s2, i2, end2, nz2);
  const size_t start1 = i1, start2 = i2;
  i1 = end1 - 1;
  i2 = end2 - 1;

  const size_t significant1 = end1 - nz1, significant2 = end2 - nz2;
  if (significant1 != significant2) return significant1 < significant2 ? -1 : 1;
  for (size_t j = 0; j < significant1; ++j)
    if (int r = static_cast<int>(s1[nz1 + j]) - static_cast<int>(s2[nz2 + j])) return r;

  // The same value: the run with more leading zeros sorts first.
  const size_t length1 = end1 - start1, length2 = end2 - start2;
  if (length1 == length2) return 0;
  return length1 > length2 ? -1 : 1;
}

void StringLogicalComparer::ScanNumEnd(const std::u32string& s, size_t start, size_t& end, size_t& nzStart) {
  end = start;
  nzStart = start;
  bool countingZeros = true;
  while (end < s.size() && IsDigit(s[end])) {
    if (countingZeros && s[end] == U'0')
      ++nzStart;
    else
      countingZeros = false;
    ++end;
  }
}
