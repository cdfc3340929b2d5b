/*
 * Loads short level texts and checks what stands on the board against what the game has filed.
 * Each line is a row and each piece between semicolons a cell; a cell with a known kind becomes a
 * block or an item, and blocks add to maxPoint by health and reading order. The later tests reload
 * a level and make a load fail midway, to see what is replaced, kept or removed.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "board/GameBlock.h"
#include "platform/core/Log.h"
#include "tests/board/BoardFixture.h"

using namespace engine;

namespace {

class LevelLoaderTest : public BoardTest {
 protected:
  // Board objects in creation order, by name, health (blocks) and grid place.
  struct Placed {
    std::string name;
    int32_t health;  // -1 for items
    float x, y;
  };
  std::vector<Placed> Board() const {
    std::vector<Placed> out;
    for (const auto& child : holder->Children()) {
      // A destroyed object can still be listed under its parent, so only living ones are taken.
      if (!Exists(child)) continue;
      auto* block = child->GetComponent<GameBlock>();
      out.push_back({child->name, block ? block->Health() : -1, child->localPosition.x, child->localPosition.y});
    }
    return out;
  }
  // Column centres and row heights of this board: the left edge is -2.8125, cells 0.51 wide
  // with gaps of 0.0015, rows one board step (0.51) apart.
  static float Column(int c) { return -2.8125f + 0.255f + 0.5115f * static_cast<float>(c); }
  // Rows count downwards: row 2 lies at 3.6985 - 1.02 = 2.6785.
  static float Row(int r) { return 3.6985f - 0.51f * static_cast<float>(r); }
};

TEST_F(LevelLoaderTest, ExampleRowPlacesEveryKindAndSumsMaxPoint) {
  // A block adds health * 10 * n / 4 with the fraction dropped, n being its number among the
  // blocks, from 1. s7 is the fifth block: 7 * 10 * 5 / 4 = 87.5, so 87. Items, null and empty
  // cells do not raise n, but each takes up a column, which puts s7 in column 9.
  auto game = Loaded("s12;null;t5;;b;T30;l;d;s1;s7;s99");
  EXPECT_EQ(game->MaxPoint(), 1862) << "30 + 25 + 225 + 10 + 87 + 1485";
  EXPECT_EQ(game->Blocks()->Count(), 6);
  ASSERT_EQ(game->Items()->size(), 3u);
  EXPECT_EQ(game->Items()->at(0)->tag, "AddBall");
  EXPECT_EQ(game->Items()->at(1)->tag, "LineBlock");
  EXPECT_EQ(game->Items()->at(2)->tag, "DestroyBlock");

  const auto board = Board();
  struct Expected {
    const char* name;
    int32_t health;
    int column;
  };
  const std::vector<Expected> expected = {
      {"Block", 12, 0},     {"Triangle", 5, 2},  {"AddBall", -1, 4}, {"TriangleR", 30, 5}, {"LineBlock", -1, 6},
      {"DestroyBlock", -1, 7}, {"Block", 1, 8}, {"Block", 7, 9},    {"Block", 99, 10},
  };
  ASSERT_EQ(board.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(board[i].name, expected[i].name) << i;
    EXPECT_EQ(board[i].health, expected[i].health) << i;
    EXPECT_NEAR(board[i].x, Column(expected[i].column), 1e-5f) << i;
    EXPECT_NEAR(board[i].y, Row(0), 1e-5f) << i;
  }
  for (const auto& block : game->Blocks()->Values())
    EXPECT_EQ(game->Blocks()->Get(block->GetInstanceID()), block) << "keyed by the object's identity number";
}

TEST_F(LevelLoaderTest, ItemsShareTheRowHeightOfBlocksExactly) {
  // The line item hits the blocks whose height equals its own, compared exactly.
  auto game = Loaded("\n\ns4;l;t2;h3");
  // This row lies below two empty ones, so its height has been through some arithmetic. An item
  // height worked out by another formula could differ in the last bit, and the line item would
  // miss its own row.
  const float itemY = game->Items()->at(0)->localPosition.y;
  for (const auto& block : game->Blocks()->Values()) EXPECT_EQ(block->localPosition.y, itemY) << block->name;
}

struct MaxPointCase {
  std::string text;
  int32_t maxPoint;
  int blocks;
};

// The division rounds toward zero: a wrapped -10 gives -10 / 4 = -2 for the first block and -20 /
// 4 = -5 for the second. An unreadable or overflowing health counts as 0, yet the block is still
// built.
TEST_F(LevelLoaderTest, MaxPointTable) {
  const std::vector<MaxPointCase> cases = {
      {"s12;;s12", 90, 2},
      {"b;s2", 5, 1},           // items do not count
      {"s-4", -10, 1},
      {"s", 0, 1},              // no number: health 0
      {"s 7", 17, 1},
      {"s7\r\ns7\r", 17 + 35, 2},
      {"", 0, 0},
      {";;;\n\n", 0, 0},
      {"null;snull;t5null;5;x", 0, 0},
      {"h10;s10", 25 + 50, 2},  // hexagons count like the other blocks
      {"s2147483647", -2, 1},   // 2147483647 * 10 wraps to -10
      {"s2147483647;s2147483647", -2 + -5, 2},
      {"sABC;t99999999999", 0, 2},
  };
  for (const auto& c : cases) {
    auto game = Loaded(c.text);
    EXPECT_EQ(game->MaxPoint(), c.maxPoint) << c.text;
    EXPECT_EQ(game->Blocks()->Count(), c.blocks) << c.text;
  }
  for (const auto& e : Log::Entries()) EXPECT_NE(e.level, Log::Level::Error) << e.text;
}

TEST_F(LevelLoaderTest, EveryLineIsARowEmptyOnesIncluded) {
  // The returned game is dropped at once; its objects live on under the holder, where Board reads
  // them.
  Loaded("s3\n\ns3\n;;\nt3");
  const auto board = Board();
  ASSERT_EQ(board.size(), 3u);
  EXPECT_NEAR(board[0].y, Row(0), 1e-5f);
  EXPECT_NEAR(board[1].y, Row(2), 1e-5f);
  EXPECT_NEAR(board[2].y, Row(4), 1e-5f);
  EXPECT_NEAR(board[2].x, Column(0), 1e-5f);
}

TEST_F(LevelLoaderTest, CellsReadHealthLeniently) {
  auto game = Loaded("s;s 7;s7\r;s-4;s+3 ");
  std::vector<int32_t> health;
  for (const auto& p : Board()) health.push_back(p.health);
  EXPECT_EQ(health, (std::vector<int32_t>{0, 7, 7, -4, 3}));
}

TEST_F(LevelLoaderTest, ReloadingRebuildsTheCollectionsAndGivesTheSameMaxPoint) {
  auto game = Loaded("s12;b;t5\nT30");
  BlockMap* first = game->Blocks();
  // 30 + 25 + 225 = 280, as the block number runs on across the line break. A reload has to count
  // from the start again, or the total would grow.
  const int32_t maxPoint = game->MaxPoint();
  ASSERT_TRUE(game->LoadLevelFromFile(';'));
  EXPECT_EQ(game->MaxPoint(), maxPoint);
  // Compared as an address only, since the collection behind it has been replaced.
  EXPECT_NE(game->Blocks(), first);
  EXPECT_EQ(game->Blocks()->Count(), 3);
  EXPECT_EQ(game->Items()->size(), 1u);
}

TEST_F(LevelLoaderTest, AFailedLoadLeavesNothingBehind) {
  auto game = Loaded("s12;b");
  const int32_t before = game->MaxPoint();
  // These two objects come from the first, successful load. The failed one leaves them standing,
  // although the game's own collections end up empty and maxPoint keeps its earlier 30.
  const int objectsBefore = holder->ChildCount();
  // x1t passes the cell test by its t, but x names no kind: the factory refuses it mid-level.
  game->SetLevelText("s12;b;t3\nT4;x1t;s5");
  EXPECT_FALSE(game->LoadLevelFromFile(';'));
  EXPECT_TRUE(Log::Contains("level 3 cannot be loaded", Log::Level::Error));
  EXPECT_TRUE(Log::Contains("\"x\"", Log::Level::Error)) << "the error names the bad kind";
  EXPECT_EQ(holder->ChildCount(), objectsBefore) << "the blocks made before the bad cell are gone at once";
  EXPECT_TRUE(game->Blocks()->Empty());
  EXPECT_TRUE(game->Items()->empty());
  EXPECT_EQ(game->MaxPoint(), before);
}

}  // namespace
