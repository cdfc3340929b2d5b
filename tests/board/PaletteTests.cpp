/*
 * Checks which picture GameColors picks for a block, by kind and health, and for the background,
 * by a theme flag. For blocks the path and the loaded sprite are tested together, so a path with
 * no picture behind it fails too.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/GameColors.h"

namespace {

struct SpriteCase {
  const char* type;
  int health;
  std::string path;
};

// The bands change at 10, 50 and 99: grey below 10, zero and negative health included, red to 49,
// yellow to 98, white from 99. Both triangle kinds share one set of pictures. An unknown kind
// gives an empty path, and case counts: s is known, S is not.
TEST(Palette, BlockSpritesByKindAndHealthBand) {
  const GameColors colors;
  const std::vector<SpriteCase> cases = {
      {"s", 9, "Figures/grey_cube"},        {"s", 10, "Figures/red_cube"},       {"s", 49, "Figures/red_cube"},
      {"s", 50, "Figures/yellow_cube"},     {"s", 98, "Figures/yellow_cube"},    {"s", 99, "Figures/white_cube"},
      {"s", 0, "Figures/grey_cube"},        {"s", -7, "Figures/grey_cube"},      {"s", -2147483647 - 1, "Figures/grey_cube"},
      {"t", 9, "Figures/grey_triangle"},    {"t", 10, "Figures/red_triangle"},   {"T", 50, "Figures/yellow_triangle"},
      {"T", 120, "Figures/white_triangle"}, {"t", 0, "Figures/grey_triangle"},   {"h", 9, "Figures/grey_hexagon"},
      {"h", 10, "Figures/red_hexagon"},     {"h", 98, "Figures/yellow_hexagon"}, {"h", 99, "Figures/white_hexagon"},
      {"h", -1, "Figures/grey_hexagon"},    {"S", 10, ""},                       {"3", 10, ""},
      {"", 10, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(colors.BlockSpritePath(c.type, c.health), c.path) << c.type << " " << c.health;
    auto sprite = colors.GetBlockSprite(c.type, c.health);
    // Without a path there is no sprite at all, not a substitute picture.
    if (c.path.empty()) {
      EXPECT_EQ(sprite, nullptr);
    } else {
      ASSERT_NE(sprite, nullptr) << c.path << " is a shipped picture";
      EXPECT_EQ(sprite->path(), c.path);
    }
  }
}

TEST(Palette, BackgroundsByTheme) {
  const GameColors colors;
  ASSERT_NE(colors.GetMainBG(false), nullptr);
  EXPECT_EQ(colors.GetMainBG(false)->path(), "BG/light");
  EXPECT_EQ(colors.GetMainBG(true)->path(), "BG/dark");
}

}  // namespace
