// The comparer of two players' records by a category, and of two values.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "board/Game.h"
#include "online/UserComparer.h"
#include "progress/SavedProgress.h"

namespace {

// Each category's value is 1 in `low` and 2 in `high`, and the other way round in every other
// category, so that a comparer reading the wrong field gives the wrong sign.
SavedProgress Record(const std::string& field, bool high) {
  SavedProgress p;
  const int32_t mine = high ? 2 : 1, other = high ? 1 : 2;
  p.stars = field == "stars" ? mine : other;
  p.mainOpenedGamesCount = field == "opened" ? mine : other;
  auto game = [&](const char* mode) {
    auto g = std::make_shared<Game>(GameTypes::Classic, 1, true);
    g->SetRecord(field == mode ? mine : other);
    return g;
  };
  p.clasic = game("clasic");
  p.survive = game("survive");
  p.gravity = game("gravity");
  p.forever = game("forever");
  p.h100 = game("h100");
  return p;
}

TEST(UserComparerTest, EachCategoryComparesItsOwnValue) {
  const struct {
    const char* type;
    const char* field;
  } cases[] = {{"stars", "stars"},     {"mainGames", "opened"}, {"mainGame", "stars"}, {"clasic", "clasic"},
               {"survive", "survive"}, {"gravity", "gravity"},  {"forever", "forever"}, {"h100", "h100"},
               {"", "stars"},          {"H100", "stars"}};
  for (const auto& c : cases) {
    const SavedProgress low = Record(c.field, false), high = Record(c.field, true);
    const UserComparer comparer(c.type);
    EXPECT_EQ(comparer.Compare(&low, &high), -1) << c.type;
    EXPECT_EQ(comparer.Compare(&high, &low), 1) << c.type;
    EXPECT_EQ(comparer.Compare(&high, &high), 0) << c.type;
  }
}

TEST(UserComparerTest, AMissingRecordComparesEqual) {
  const SavedProgress record = Record("stars", true);
  const UserComparer comparer("stars");
  EXPECT_EQ(comparer.Compare(nullptr, &record), 0);
  EXPECT_EQ(comparer.Compare(&record, nullptr), 0);
  EXPECT_EQ(comparer.Compare(static_cast<const SavedProgress*>(nullptr), nullptr), 0);
}

TEST(UserComparerTest, ARecordWithoutTheModesGameCountsZero) {
  SavedProgress none, some = Record("survive", true);
  EXPECT_EQ(UserComparer("survive").Compare(&none, &some), -1);
}

TEST(UserComparerTest, ValuesCompareBySignAndZeroComparesEqualToAnything) {
  const struct {
    int32_t x, y;
    int expected;
  } cases[] = {{1, 2, -1}, {2, 1, 1}, {5, 5, 0}, {-3, 4, -1}, {0, 7, 0}, {7, 0, 0}, {0, -7, 0}, {0, 0, 0},
               {INT32_MIN, INT32_MAX, -1}};
  const UserComparer comparer("stars");
  for (const auto& c : cases) EXPECT_EQ(comparer.Compare(c.x, c.y), c.expected) << c.x << " vs " << c.y;
}

}  // namespace
