/*
 * Tests the text helpers of level loading on their own, without a board or engine: telling filled
 * cells from empty ones, reading a health, splitting text into pieces, and 32-bit arithmetic that
 * wraps.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/LevelText.h"

namespace {

struct CellCase {
  std::string cell;
  bool filled;
};

// A kind letter anywhere in the cell is enough, so x1t passes although it does not begin with one.
// The word null has to be ruled out separately because it contains an l. Case matters: S5 is not
// filled.
TEST(LevelTextCells, FilledWhenAKindLetterOccursAndNullDoesNot) {
  const std::vector<CellCase> cases = {
      {"s12", true},   {"null", false},  {"snull", false}, {"t5null", false}, {"5", false},
      {"x", false},    {"", false},      {"\r", false},    {"   ", false},    {"s", true},
      {"s 7", true},   {"s7\r", true},   {" s7", true},    {"x1t", true},     {"|", true},
      {"Null s", true}, {"h3", true},    {"d", true},      {"S5", false},     {"q9", false},
  };
  for (const auto& c : cases) EXPECT_EQ(LevelText::IsFilled(c.cell), c.filled) << '"' << c.cell << '"';
}

struct HealthCase {
  std::string text;
  int32_t health;
};

// Blanks at both ends and a single sign are accepted. Other leftovers give 0 rather than the
// digits read so far (5a), and values outside 32 bits give 0 rather than the nearest limit.
TEST(LevelTextHealth, ReadsLikeALenientIntegerParse) {
  const std::vector<HealthCase> cases = {
      {"12", 12},
      {"", 0},
      {" 7", 7},
      {"7\r", 7},
      {"\t\n 3 \v\f\r", 3},
      {"+5", 5},
      {"-4", -4},
      {"-0", 0},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", 0},
      {"-2147483649", 0},
      {"99999999999999999999", 0},
      {"1 2", 0},
      {"5a", 0},
      {"0x10", 0},
      {"--5", 0},
      {"+", 0},
      {"- 5", 0},
      {"1.5", 0},
      {"null", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(LevelText::ParseHealth(c.text), c.health) << '"' << c.text << '"';
}

// A text with n separators gives n + 1 pieces. They are views, so the text must outlive them.
TEST(LevelTextSplit, EmptyPiecesCount) {
  EXPECT_EQ(LevelText::Split("", ';'), (std::vector<std::string_view>{""}));
  EXPECT_EQ(LevelText::Split("s1;;s2;", ';'), (std::vector<std::string_view>{"s1", "", "s2", ""}));
  EXPECT_EQ(LevelText::Split("a\n\nb\r\n", '\n'), (std::vector<std::string_view>{"a", "", "b\r", ""}));
}

TEST(LevelTextWrap, ArithmeticWrapsAtThirtyTwoBits) {
  EXPECT_EQ(LevelText::WrapAdd(2147483647, 1), -2147483647 - 1);
  // 21474836470 is 10 short of 5 * 2^32, which leaves -10.
  EXPECT_EQ(LevelText::WrapMul(2147483647, 10), -10);
  EXPECT_EQ(LevelText::WrapMul(-2147483647 - 1, -1), -2147483647 - 1);
}

}  // namespace
