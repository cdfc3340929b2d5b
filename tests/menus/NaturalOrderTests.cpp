#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <string>
#include <vector>

#include "menus/NumericComparer.h"
#include "menus/StringLogicalComparer.h"

using engine::Resources;

namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

struct OrderCase {
  const char* s1;
  const char* s2;
  int expected;  // sign of the result
};

}  // namespace

TEST(StringLogicalComparerTest, NaturalOrder) {
  const OrderCase cases[] = {
      {"a2", "a10", -1},
      {"a10", "a2", 1},
      {"9", "10", -1},
      {"007", "7", -1},  // the same value: more leading zeros first
      {"7", "007", 1},
      {"007", "007", 0},
      {"7", "a", -1},  // a digit before a letter
      {"a", "7", 1},
      {"x1", "xa", -1},
      {"xa", "x1", 1},
      {"ab", "abc", -1},
      {"abc", "ab", 1},
      {"a", "A", 0},
      {"Abc", "abD", -1},
      {"_b", "a", -1},  // not a letter or digit first: before one that starts with either
      {"a", "_b", 1},
      {"_b", "_a", 1},
      {"", "a", -1},
      {"a", "", 1},
      {"", "", 0},
      {"a-b", "a_b", -1},  // neither a letter: character codes
      {"a-b", "ab", -1},   // a sign before a letter
      {"a1b", "a01b", 1},
      {"z12", "z9", 1},
      {"123456789012345678901234567890", "123456789012345678901234567891", -1},  // longer than any integer
      {"0", "00", 1},
      {"\u00e9", "\u00c9", 0},  // letters beyond ASCII compare without case
      {"\u00e9", "f", 1},
      {"x\u0663", "x_", -1},  // an Arabic-Indic digit is a digit
  };
  for (const auto& c : cases)
    EXPECT_EQ(Sign(StringLogicalComparer::Compare(c.s1, c.s2)), c.expected) << c.s1 << " vs " << c.s2;
}

TEST(StringLogicalComparerTest, NullTexts) {
  const std::string a = "a";
  EXPECT_EQ(StringLogicalComparer::Compare(nullptr, nullptr), 0);
  EXPECT_EQ(StringLogicalComparer::Compare(nullptr, &a), -1);
  EXPECT_EQ(StringLogicalComparer::Compare(&a, nullptr), 1);
  EXPECT_EQ(StringLogicalComparer::Compare(&a, &a), 0);
}

TEST(NumericComparerTest, TextResourcesCompareByNameAnythingElseIsFirst) {
  const NumericComparer comparer;
  const Resources::NamedText nine{"9", "second"}, ten{"10", "first"};
  EXPECT_LT(comparer.Compare(nine, ten), 0);
  EXPECT_GT(comparer.Compare(&ten, &nine), 0);
  EXPECT_EQ(comparer.Compare(std::any(nine), std::any(&nine)), 0);
  EXPECT_EQ(comparer.Compare(nine, std::string("9")), -1);
  EXPECT_EQ(comparer.Compare(42, ten), -1);
  EXPECT_EQ(comparer.Compare(std::any(), std::any()), -1);
  EXPECT_EQ(comparer.Compare(static_cast<const Resources::NamedText*>(nullptr), &ten), -1);
}

TEST(NumericComparerTest, SortsLevelTextsByNumber) {
  std::vector<Resources::NamedText> texts{{"1", ""}, {"10", ""}, {"2", ""}, {"9", ""}, {"02", ""}};
  std::stable_sort(texts.begin(), texts.end(), NumericComparer());
  std::vector<std::string> names;
  for (const auto& t : texts) names.push_back(t.name);
  EXPECT_EQ(names, (std::vector<std::string>{"1", "02", "2", "9", "10"}));
}
