/*
 * Checks that Game::MoveAllBlocks lowers the blocks and items a game has filed by one board step,
 * -0.51 in single precision. Levels come from the fixture, heights are overwritten with known
 * values, and the results are compared exactly as well as within a tolerance. Objects the game has
 * not filed must stay, and empty or absent collections must not upset the call.
 */
#include <bit>
#include <cstdint>

#include "tests/board/BoardFixture.h"

using namespace engine;

namespace {

class BoardAdvanceTest : public BoardTest {};

TEST_F(BoardAdvanceTest, TheStepIsTheSinglePrecisionConstant) {
  EXPECT_EQ(std::bit_cast<uint32_t>(Game::kBoardStep), 0xBF028F5Cu);
}

TEST_F(BoardAdvanceTest, BlocksAndItemsMoveOneStepDownInSinglePrecision) {
  auto game = Loaded("s5;b\n;T4;l");
  std::vector<GameObjectPtr> all = game->Blocks()->Values();
  all.insert(all.end(), game->Items()->begin(), game->Items()->end());
  ASSERT_EQ(all.size(), 4u);
  for (const auto& o : all) o->localPosition = {o->localPosition.x, 3.2f, 0.5f};
  const float x = all[1]->localPosition.x;

  game->MoveAllBlocks();
  for (const auto& o : all) {
    EXPECT_NEAR(o->localPosition.y, 2.69f, 1e-6f) << o->name;
    // The step is spelled out as bits, so this check does not follow the constant if that changes.
    EXPECT_EQ(o->localPosition.y, 3.2f + std::bit_cast<float>(0xBF028F5Cu)) << o->name;
  }
  game->MoveAllBlocks();
  for (const auto& o : all) {
    // Two roundings have added up by now, hence the wider tolerance: 3.2 - 2 * 0.51 = 2.18.
    EXPECT_NEAR(o->localPosition.y, 2.18f, 1e-5f) << o->name;
    EXPECT_EQ(o->localPosition.z, 0.5f);
  }
  EXPECT_EQ(all[1]->localPosition.x, x);
}

TEST_F(BoardAdvanceTest, ObjectsFiledNowhereStay) {
  // Only what the game knows of moves: anything else under the board's parent stays put.
  auto game = Loaded("s3");
  auto stray = engine::GameObject::Create("Stray", holder.get());
  stray->localPosition = {0, 3.2f, 0};
  // The stray was added after loading, so child 0 is still the s3 block.
  const float filed = holder->GetChild(0)->localPosition.y;
  game->MoveAllBlocks();
  EXPECT_EQ(stray->localPosition.y, 3.2f);
  EXPECT_EQ(holder->GetChild(0)->localPosition.y, filed + Game::kBoardStep);
}

TEST_F(BoardAdvanceTest, AnEmptyBoardOrOneNeverLoadedIsHarmless) {
  auto empty = Loaded(";;\n");
  empty->MoveAllBlocks();
  Game fromSave;  // a stored game has no collections until its level loads
  fromSave.MoveAllBlocks();
  EXPECT_EQ(holder->ChildCount(), 0);
}

}  // namespace
