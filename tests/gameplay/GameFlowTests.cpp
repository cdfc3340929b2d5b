// Whole games on the shipped scene, from the first touch to the pause panel.
#include "tests/gameplay/PlayFieldFixture.h"

namespace {
// Row r of a level text: `cells` in columns 0 to 10, the launcher standing under column 5.
std::string Rows(int emptyRows, const std::string& row) { return std::string(emptyRows, '\n') + row; }
}  // namespace

TEST_F(PlayFieldTest, AMainLevelIsPlayedFromTheFirstTouchToItsWin) {
  ASSERT_NE(controller, nullptr);
  SetBalls(3);
  auto game = StartLevel(1, ";;;;;s1");
  ASSERT_EQ(game->Blocks()->Count(), 1);
  EXPECT_EQ(Status(), "is loaded");

  FireUp();
  EXPECT_TRUE(controller->VolleyInPlay());
  ASSERT_TRUE(RunUntil([&] { return !controller->Playing(); }, 20)) << "the volley never ended the game";

  EXPECT_EQ(Status(), "level is passed");
  EXPECT_TRUE(game->Finished());
  EXPECT_EQ(game->Record(), 20) << "the hit that destroys the first block is worth 20";
  EXPECT_EQ(game->Stars(), 3);
  EXPECT_FALSE(controller->enabled());
  const std::string saved = Saved();
  EXPECT_NE(saved.find("\"record\":20"), std::string::npos) << saved;
  if (auto next = Settings::GetMainGame(2)) EXPECT_TRUE(next->IsOpen()) << "the next level opens";
  ExpectNothingLeft(*game);
}

TEST_F(PlayFieldTest, ABlockThatReachesTheBottomEdgeLosesTheLevel) {
  SetBalls(1);
  // Row 14 is the last row above the edge: one advance takes it there.
  auto game = StartLevel(1, Rows(14, "s99"));
  FireUp();
  ASSERT_TRUE(RunUntil([&] { return !controller->Playing(); }, 20));
  EXPECT_EQ(Status(), "level is failed");
  EXPECT_FALSE(game->Finished());
  ExpectNothingLeft(*game);
}

TEST_F(PlayFieldTest, HitsAreWorthMoreForEveryBlockDestroyedInTheVolley) {
  SetBalls(1);
  auto game = StartLevel(1, "s10;s1;s1;s1");
  FireUp();  // a volley in play: the multiplier counts destroyed blocks
  ASSERT_TRUE(RunUntil([] { return !TouchScript::balls.empty(); }, 2));
  Frames(1);
  ASSERT_TRUE(controller->inAction);
  Ball* ball = TouchScript::balls.front()->GetComponent<Ball>();
  std::vector<engine::GameObjectPtr> blocks = game->Blocks()->Values();
  std::sort(blocks.begin(), blocks.end(), [](auto& a, auto& b) { return a->localPosition.x < b->localPosition.x; });
  TouchScript::record = 0;
  TouchScript::collisions = 1;
  const int expected[] = {10, 20, 30, 40, 40};  // the tough block, three of health 1, the tough one again
  const engine::GameObjectPtr order[] = {blocks[0], blocks[1], blocks[2], blocks[3], blocks[0]};
  for (int i = 0; i < 5; ++i) {
    const int before = TouchScript::record;
    ball->OnContact(order[i]);
    EXPECT_EQ(TouchScript::record - before, expected[i]) << "hit " << i;
  }
}
