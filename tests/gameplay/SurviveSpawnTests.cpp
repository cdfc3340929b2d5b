// Survive's blocks as a player sees them: every spawn whole on the field, clear of the other
// blocks, its number as large as a level's.
#include <set>

#include "tests/gameplay/PlayFieldFixture.h"

TEST_F(PlayFieldTest, SurviveSpawnsLieOnTheFieldApartAndAsLargeAsALevelsBlocks) {
  StartLevel(1, "s1");
  const float levelBlock = BlocksOf(*controller->CurrentGame()).front()->LossyScale().x;
  controller->CancelGame(false);
  // The field a block may show on: the screen's sides, under the score bar, above the bottom line.
  const float left = camera->ScreenToWorldPoint({0, 0, 0}).x, right = camera->ScreenToWorldPoint({1080, 0, 0}).x;
  const float top = camera->ScreenToWorldPoint({0, 1920 - 248, 0}).y, bottom = -0.83f;
  int spawns = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    engine::Random::InitState(seed);
    auto game = StartMode(GameTypes::Survive);
    std::set<int> seen;
    for (int frame = 0; frame < 330; ++frame) {  // the spawns at the start and at 5 s
      const std::vector<engine::GameObjectPtr> blocks = game->Blocks()->Values();
      for (const auto& block : blocks) {
        if (!seen.insert(block->GetInstanceID()).second) continue;
        ++spawns;
        const engine::Vector3 at = block->Position();
        const float size = block->LossyScale().x, half = 0.45f * size;
        EXPECT_GE(size, levelBlock - 1e-6f) << "its number as large as a level's";
        EXPECT_GE(at.x - half, left);
        EXPECT_LE(at.x + half, right);
        EXPECT_LE(at.y + half, top);
        EXPECT_GE(at.y - half, bottom);
        for (const auto& other : blocks) {
          if (other == block) continue;
          const engine::Vector3 o = other->Position();
          EXPECT_FALSE(std::abs(o.x - at.x) < 0.9f * size && std::abs(o.y - at.y) < 0.9f * size) << "overlaps a block";
        }
      }
      Frames(1);
    }
    controller->CancelGame(true);
  }
  EXPECT_GT(spawns, 40 * 2) << "two spawns of one to three blocks in each game";
}
