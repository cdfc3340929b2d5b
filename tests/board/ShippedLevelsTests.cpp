#include <set>
#include <string>

#include "board/LevelText.h"
#include "platform/core/Log.h"
#include "platform/scene/Resources.h"
#include "tests/board/BoardFixture.h"

using namespace engine;

namespace {

class ShippedLevelsTest : public BoardTest {};

TEST_F(ShippedLevelsTest, EveryLevelLoadsCleanlyOntoTheBoard) {
  const auto levels = Resources::LoadAllTexts("Levels");
  ASSERT_GE(levels.size(), 40u);
  std::set<int> numbers;
  for (const auto& level : levels) {
    SCOPED_TRACE("Levels/" + level.name);
    const int number = LevelText::ParseHealth(level.name);
    ASSERT_GE(number, 1) << "levels are named by their number";
    numbers.insert(number);

    Log::Clear();
    auto game = std::make_shared<Game>(GameTypes::Main, number, level.text, false);
    ASSERT_TRUE(game->LoadLevelFromFile(';'));
    for (const auto& e : Log::Entries()) ADD_FAILURE() << "logged: " << e.text;
    EXPECT_GE(game->Blocks()->Count(), 1);
    EXPECT_GT(game->MaxPoint(), 0);
    // Every object on the board belongs to the game; columns beyond 10 would stand off screen.
    EXPECT_EQ(holder->ChildCount(), game->Blocks()->Count() + static_cast<int>(game->Items()->size()));
    for (const auto& row : LevelText::Split(level.text, '\n')) {
      const auto cells = LevelText::Split(row, ';');
      for (size_t c = 11; c < cells.size(); ++c) EXPECT_FALSE(LevelText::IsFilled(cells[c])) << "column " << c;
    }
    for (const auto& child : std::vector<GameObjectPtr>(holder->Children())) Scene::Current()->DestroyImmediate(child);
  }
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), static_cast<int>(numbers.size())) << "numbered 1 upwards without a gap";
}

}  // namespace
