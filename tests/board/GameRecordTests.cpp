/*
 * Covers a game outside actual play: how a record turns into stars, when a level counts as open,
 * which picture stands for it, and how it is started. The record tests load a level first, because
 * stars are measured against the maxPoint that loading works out. The start tests follow StartGame
 * through the scene to the play controller, and check that a refused start leaves menu, area,
 * board and controller as they were.
 */
#include <vector>

#include "platform/core/Log.h"
#include "tests/board/BoardFixture.h"

using namespace engine;

namespace {

class GameRecordTest : public BoardTest {};

struct StarCase {
  const char* level;  // gives maxPoint
  int32_t maxPoint;
  int32_t record;
  int32_t stars;
};

// The full maxPoint gives three stars. Two are reached at two thirds exactly, but one only above
// one third: with maxPoint 30, a record of 20 earns two and 10 earns none. For 100 the thresholds
// fall between whole numbers, which separates 67 from 66 and 34 from 33.
TEST_F(GameRecordTest, StarsAtTheSinglePrecisionThresholds) {
  const std::vector<StarCase> cases = {
      {"s12", 30, 31, 3}, {"s12", 30, 30, 3},  {"s12", 30, 29, 2}, {"s12", 30, 20, 2},  // T2 is exactly 20
      {"s12", 30, 19, 1}, {"s12", 30, 11, 1},  {"s12", 30, 10, 0},                       // T1 is exactly 10
      {"s40", 100, 100, 3}, {"s40", 100, 67, 2}, {"s40", 100, 66, 1}, {"s40", 100, 34, 1},
      {"s40", 100, 33, 0}, {"", 0, 1, 3},      {"", 0, 2147483647, 3},
  };
  for (const auto& c : cases) {
    auto game = Loaded(c.level);
    ASSERT_EQ(game->MaxPoint(), c.maxPoint) << c.level;
    game->SetRecord(c.record);
    EXPECT_EQ(game->Record(), c.record);
    EXPECT_EQ(game->Stars(), c.stars) << "maxPoint " << c.maxPoint << ", record " << c.record;
  }
}

// Level 1 is open whatever is passed. Above it, the constructor without text obeys its argument,
// while the one with text starts closed even when given true, as level 4 shows. Level 0 is stored
// as given, but stays closed and logs an error.
TEST_F(GameRecordTest, ConstructorsOpenOnlyLevelOne) {
  struct Case {
    int32_t level;
    bool withText;
    bool isOpenArgument;
    int32_t storedLevel;
    bool open;
  };
  const Case cases[] = {
      {1, false, false, 1, true}, {5, false, false, 5, false}, {5, false, true, 5, true},
      {0, false, true, 0, false}, {4, true, true, 4, false},   {1, true, false, 1, true},
  };
  for (const auto& c : cases) {
    // Cleared for each case, or the error of level 0 would still be found in the cases after it.
    Log::Clear();
    Game game = c.withText ? Game(GameTypes::Main, c.level, "s1", c.isOpenArgument)
                           : Game(GameTypes::Main, c.level, c.isOpenArgument);
    EXPECT_EQ(game.Level(), c.storedLevel) << c.level;
    EXPECT_EQ(game.IsOpen(), c.open) << "level " << c.level << (c.withText ? " with text" : "");
    EXPECT_EQ(Log::Contains("Enter value bigger than 1", Log::Level::Error), c.level <= 0) << c.level;
  }
  Game first(GameTypes::Main, 1, false);
  first.SetIsOpen(false);
  EXPECT_TRUE(first.IsOpen()) << "a level below 2 can never be closed";
  EXPECT_TRUE(first.Equals(Game(GameTypes::Classic, 1, true))) << "the mode is not compared";
  EXPECT_FALSE(first.Equals(Game(GameTypes::Main, 2, true)));
}

TEST_F(GameRecordTest, AvatarShowsTheStarsOfAnOpenLevelAndALockOtherwise) {
  // Never loaded and without a record, so it shows zero stars.
  Game open(GameTypes::Main, 3, true);
  open.SetIsOpen(true);
  auto game = Loaded("s12");  // maxPoint 30
  game->SetIsOpen(true);
  game->SetRecord(20);
  ASSERT_EQ(game->Stars(), 2);
  ASSERT_NE(game->GetAvatar(), nullptr);
  EXPECT_EQ(game->GetAvatar()->path(), "Buttons/Levels/lvl_2_yellow");
  EXPECT_EQ(open.GetAvatar()->path(), "Buttons/Levels/lvl_0_yellow");
  // The lock takes precedence over the two stars already earned.
  game->SetIsOpen(false);
  EXPECT_EQ(game->GetAvatar()->path(), "Buttons/Levels/lvl_lock_red");
}

TEST_F(GameRecordTest, ANewBestIsRequiredToChangeTheStars) {
  auto game = Loaded("s12");
  game->SetRecord(20);
  ASSERT_EQ(game->Stars(), 2);
  // SetRecord ignores a value that is not above the stored one: 20, 5 and 0 all leave 20 standing,
  // and the two stars with it.
  game->SetRecord(20);
  game->SetRecord(5);
  EXPECT_EQ(game->Record(), 20);
  EXPECT_EQ(game->Stars(), 2);
  game->SetRecord(0);
  EXPECT_EQ(game->Stars(), 2);
}

class GameStartTest : public BoardTest {
 protected:
  GameStartTest() {
    menuRoot = GameObject::Create("BallGame");
    menu = GameObject::Create("Menu", menuRoot.get());
    pause = GameObject::Create("PausePanel", area.get());
    area->SetActive(false);
  }
  GameObjectPtr menuRoot, menu, pause;
};

TEST_F(GameStartTest, LoadsThenHandsTheGameToTheController) {
  auto game = std::make_shared<Game>(GameTypes::Main, 4, "s12;b\nt5", false);
  // Leftovers of an earlier game: a start must set collisions to 1, not 0, and clear record and
  // inAction.
  TouchScript::collisions = 7;
  TouchScript::record = 300;
  controller->inAction = true;
  game->StartGame(area.get(), menu.get());
  EXPECT_FALSE(menu->activeSelf());
  EXPECT_TRUE(area->activeSelf());
  EXPECT_FALSE(pause->activeSelf());
  EXPECT_EQ(controller->currentGame, game);
  EXPECT_EQ(TouchScript::collisions, 1);
  EXPECT_EQ(TouchScript::record, 0);
  EXPECT_FALSE(controller->inAction);
  EXPECT_EQ(game->Blocks()->Count(), 2);
  EXPECT_EQ(game->Items()->size(), 1u);
  EXPECT_EQ(game->MaxPoint(), 30 + 25);
}

TEST_F(GameStartTest, ALevelThatFailsToLoadIsNotStarted) {
  auto playing = std::make_shared<Game>(GameTypes::Main, 2, "s1", false);
  playing->StartGame(area.get(), menu.get());
  ASSERT_EQ(controller->currentGame, playing);
  // The first start switched these three, so they are put back by hand to states that a successful
  // start would change.
  menu->SetActive(true);
  area->SetActive(false);
  pause->SetActive(true);
  const int onBoard = holder->ChildCount();
  Log::Clear();

  auto broken = std::make_shared<Game>(GameTypes::Main, 9, "s4;s4\n;x2t", false);
  broken->StartGame(area.get(), menu.get());
  EXPECT_TRUE(Log::Contains("level 9 cannot be loaded", Log::Level::Error));
  EXPECT_EQ(controller->currentGame, playing) << "the controller never saw the broken level";
  EXPECT_EQ(holder->ChildCount(), onBoard);
  EXPECT_TRUE(menu->activeSelf()) << "the player stays in the level list";
  EXPECT_FALSE(area->activeSelf());
  EXPECT_TRUE(pause->activeSelf());
}

TEST_F(GameStartTest, AGameNotHeldByASharedPointerLeavesTheSceneAlone) {
  menu->SetActive(true);
  // A game on the stack has no shared owner to hand to the controller. It is refused before
  // loading, so there are no blocks to take away again.
  Game unshared(GameTypes::Main, 3, "s1;s2", false);
  unshared.StartGame(area.get(), menu.get());
  EXPECT_TRUE(Log::Contains("level 3 cannot start: its game is not held by a shared pointer", Log::Level::Error));
  EXPECT_TRUE(menu->activeSelf());
  EXPECT_FALSE(area->activeSelf());
  EXPECT_EQ(holder->ChildCount(), 0) << "nothing was put on the board";
  EXPECT_EQ(controller->currentGame, nullptr);
}

TEST_F(GameStartTest, WithoutAPlayControllerTheLevelDoesNotStart) {
  // The component itself still exists; only its registration is gone, and StartGame goes by that.
  Settings::SetTouchScript(nullptr);
  menu->SetActive(true);
  auto game = std::make_shared<Game>(GameTypes::Main, 2, "s1;s2", false);
  game->StartGame(area.get(), menu.get());
  EXPECT_TRUE(Log::Contains("level 2 cannot start: there is no play controller", Log::Level::Error));
  EXPECT_TRUE(menu->activeSelf());
  EXPECT_FALSE(area->activeSelf());
  EXPECT_EQ(holder->ChildCount(), 0) << "nothing was put on the board";
}

TEST_F(GameStartTest, ADestroyedControllerIsForgotten) {
  ASSERT_EQ(Settings::GetTouchScript(), controller);
  Destroy(background);
  // The frame lets the destruction take effect. From here on the fixture's raw controller pointer
  // must not be used.
  engine.Frame(1 / 60.f);
  EXPECT_EQ(Settings::GetTouchScript(), nullptr);
}

}  // namespace
