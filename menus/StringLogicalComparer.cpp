#include "menus/StringLogicalComparer.h"

#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>

#include "platform/core/LoadedLibrary.h"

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

// ICU's character classes, loaded when a name beyond ASCII is first compared rather than with
// the program: linking it costs a start a millisecond or more, and the names compared at the
// start (the level files) are plain ASCII, whose classes and case are ICU's. Its functions
// carry its version in their names.
#define ICU_TEXT(x) #x
#define ICU_NAME(function) ICU_TEXT(function)
struct Icu {
  decltype(&::u_isdigit) isdigit;
  decltype(&::u_isalpha) isalpha;
  decltype(&::u_tolower) tolower;
  decltype(&::uloc_getDefault) getDefault;
};

const Icu* LoadedIcu() {
  static const Icu* loaded = [] {
    static Icu icu{};
    engine::LoadedLibrary lib("libicuuc.so." ICU_NAME(U_ICU_VERSION_MAJOR_NUM), "ICU",
                              "names beyond ASCII are ordered by their code points");
    bool all = lib.Loaded();
    all &= lib.Bind(icu.isdigit, ICU_NAME(u_isdigit));
    all &= lib.Bind(icu.isalpha, ICU_NAME(u_isalpha));
    all &= lib.Bind(icu.tolower, ICU_NAME(u_tolower));
    all &= lib.Bind(icu.getDefault, ICU_NAME(uloc_getDefault));
    return all ? &icu : nullptr;
  }();
  return loaded;
}

bool Ascii(char32_t c) { return c < 0x80; }
bool AsciiDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool AsciiLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

bool IsDigit(char32_t c) {
  if (Ascii(c)) return AsciiDigit(c);
  const Icu* icu = LoadedIcu();
  return icu && icu->isdigit(static_cast<UChar32>(c));
}
bool IsLetter(char32_t c) {
  if (Ascii(c)) return AsciiLetter(c);
  const Icu* icu = LoadedIcu();
  return icu && icu->isalpha(static_cast<UChar32>(c));
}
bool IsLetterOrDigit(char32_t c) { return IsDigit(c) || IsLetter(c); }

// Lower case as the device's language has it: Turkish and Azeri keep the dotted and dotless i
// apart.
int ToLower(char32_t c) {
  if (Ascii(c) && c != U'I') return AsciiLetter(c) && c <= U'Z' ? static_cast<int>(c) + 32 : static_cast<int>(c);
  const Icu* icu = LoadedIcu();
  if (!icu) return c == U'I' ? 'i' : static_cast<int>(c);
  static const bool turkic = [icu] {
    const char* language = icu->getDefault();
    return std::strncmp(language, "tr", 2) == 0 || std::strncmp(language, "az", 2) == 0;
  }();
  if (turkic && c == U'I') return 0x0131;
  if (turkic && c == U'\u0130') return 'i';
  return icu->tolower(static_cast<UChar32>(c));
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
