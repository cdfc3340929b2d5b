// Other players' names and values fitted to the columns of a leaderboard row.
#include <gtest/gtest.h>

#include <string>

#include "online/RatingText.h"

namespace {

const std::string kEllipsis = "\u2026";

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Well-formed UTF-8: every lead byte followed by as many continuation bytes as it announces.
bool WellFormed(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > text.size()) return false;
    for (size_t j = 1; j < n; ++j)
      if ((static_cast<unsigned char>(text[i + j]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// The name column of the shipped rows: 444 pixels of 48-pixel type.
constexpr float kRowEms = 444.0f / 48.0f;

TEST(RatingTextTest, NamesThatFitAreKeptWhole) {
  for (const char* name : {"", "Mira", "Username-41760", "Zoë", "iiiiiiiiiiiiiiiiiii"})
    EXPECT_EQ(FitName(name, kRowEms), name) << name;
}

TEST(RatingTextTest, LongNamesAreCutWithAnEllipsis) {
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"Maximilian the Magnificent", "Maximilian th" + kEllipsis},
      {"WWWWWWWWWWWWWWWWWWWW", "WWWWWWWW" + kEllipsis},
      // Other scripts are taken as wide, and never cut inside a character.
      {"日本語のなまえはとてもながい", "日本語のなまえは" + kEllipsis},
  };
  for (const auto& c : cases) {
    const std::string shown = FitName(c.name, kRowEms);
    EXPECT_EQ(shown, c.shown) << c.name;
    EXPECT_TRUE(WellFormed(shown)) << c.name;
  }
}

TEST(RatingTextTest, TheCutKeepsLessTheNarrowerTheColumn) {
  const std::string name = "Alexandra Konstantinopoulou";
  std::string wider = FitName(name, 40);
  EXPECT_EQ(wider, name);
  for (float ems : {12.0f, 8.0f, 4.0f, 1.5f}) {
    const std::string shown = FitName(name, ems);
    EXPECT_TRUE(EndsWith(shown, kEllipsis)) << ems;
    EXPECT_LT(shown.size(), wider.size() + kEllipsis.size()) << ems;
    EXPECT_EQ(name.compare(0, shown.size() - kEllipsis.size(), shown, 0, shown.size() - kEllipsis.size()), 0) << ems;
    wider = shown;
  }
}

TEST(RatingTextTest, ANameStaysOnOneLine) {
  EXPECT_EQ(FitName("Ann\nB.\tC\rD\x7f", kRowEms), "Ann B. C D ");
}

TEST(RatingTextTest, LongNumbersGetSmallerTypeDownToHalf) {
  const struct {
    size_t digits;
    float width, size, expected;
  } cases[] = {
      {1, 220, 56, 56}, {6, 235.2f, 56, 56},  // six bold digits of 56 px fit 235 px
      {7, 235.2f, 48, 48},                    // smaller type that already fits
      {8, 235.2f, 56, 42}, {11, 100, 56, 28}, {0, 220, 56, 56}, {3, 0, 56, 56},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(FitNumberSize(c.digits, c.width, c.size), c.expected) << c.digits;
}

}  // namespace
