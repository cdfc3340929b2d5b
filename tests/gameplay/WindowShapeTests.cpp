// The board at every window shape: eleven level columns span the screen between its walls, and
// Classic's twelve and Survive's spawns stay inside them too, on tall phones as on 9:16 and wide
// windows.
#include "tests/gameplay/PlayFieldFixture.h"

namespace {

// The shipped scene in a window of the given shape.
struct ShapedField : PlayFieldTest {
  void TestBody() override {}
  using PlayFieldTest::controller;
  using PlayFieldTest::ExpectInsideTheWalls;
  using PlayFieldTest::Errors;
  using PlayFieldTest::StartLevel;
  using PlayFieldTest::StartMode;
};

}  // namespace

TEST(WindowShapeTest, EveryLevelColumnClassicColumnAndSurviveSpawnStandsWholeBetweenTheWalls) {
  const char* const kFullRow = "s1;s1;s1;s1;s1;s1;s1;s1;s1;s1;s1";
  for (const auto& size : {std::pair{1080, 1920}, std::pair{1080, 2400}, std::pair{720, 1600}, std::pair{1440, 1920}}) {
    SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
    PlayFieldTest::screenSize = size;
    ShapedField field;
    PlayFieldTest::screenSize = {1080, 1920};

    auto level = field.StartLevel(1, kFullRow);
    const auto row = level->Blocks()->Values();
    ASSERT_EQ(row.size(), 11u);
    float sum = 0;
    for (const auto& block : row) {
      field.ExpectInsideTheWalls(block);
      sum += block->Position().x;
    }
    EXPECT_NEAR(sum / 11, 0, 0.005f) << "the row stands in the middle";

    field.StartMode(GameTypes::Classic);
    for (int rows = 0; rows < 12; ++rows) field.controller->CreateRandomBlocks();
    for (const auto& block : field.controller->CurrentGame()->Blocks()->Values()) field.ExpectInsideTheWalls(block);

    // Each start spawns at once: spawns all round the circle.
    for (int games = 0; games < 15; ++games)
      for (const auto& block : field.StartMode(GameTypes::Survive)->Blocks()->Values()) field.ExpectInsideTheWalls(block);
    EXPECT_EQ(field.Errors(), std::vector<std::string>{});
  }
}
