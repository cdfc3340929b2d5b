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
  if (auto next = Settings::GetMainGame(2)) {
    EXPECT_TRUE(next->IsOpen()) << "the next level opens";
  }
  ExpectNothingLeft(*game);
}

// A health of 99 is far more than a single ball takes off, so the block is still there when the
// turn ends and the board advances.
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

// The contacts are handed to a ball of a real volley with no frame between them, so nothing else
// can hit a block or change the score meanwhile. The multiplier starts at 1 and rises with each
// block destroyed: 10 for the tough block, then 20, 30 and 40 for the weak ones, and still 40 for
// the tough one, which survives.
TEST_F(PlayFieldTest, HitsAreWorthMoreForEveryBlockDestroyedInTheVolley) {
  SetBalls(1);
  auto game = StartLevel(1, "s10;s1;s1;s1");
  FireUp();  // a volley in play: the multiplier counts destroyed blocks
  ASSERT_TRUE(RunUntil([] { return !TouchScript::balls.empty(); }, 2));
  Frames(1);
  ASSERT_TRUE(controller->inAction);
  Ball* ball = TouchScript::balls.front()->GetComponent<Ball>();
  std::vector<engine::GameObjectPtr> blocks = game->Blocks()->Values();
  // Sorting by x brings the blocks into the order of the level text, so the tough one comes first.
  std::sort(blocks.begin(), blocks.end(), [](auto& a, auto& b) { return a->localPosition.x < b->localPosition.x; });
  // Both counters are set by hand, so that anything the flying ball has already hit doesn't shift
  // the expected values.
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

namespace {
// One block in the last row above the bottom edge: the first turn's advance loses the level.
const std::string kDoomedBlock = Rows(14, "s99");
}  // namespace

class PlayFieldGameEndTest : public PlayFieldTest {
 protected:
  std::shared_ptr<Game> LoseLevel(int level) {
    SetBalls(1);
    auto game = StartLevel(level, kDoomedBlock);
    FireUp();
    EXPECT_TRUE(RunUntil([&] { return !controller->Playing(); }, 20));
    EXPECT_EQ(Status(), "level is failed");
    return game;
  }
  bool PauseShown() { return Named("GameArea/PausePanel")->activeSelf(); }
  engine::Button* PanelButton(const char* name) {
    return Named((std::string("GameArea/PausePanel/Card/") + name).c_str())->GetComponent<engine::Button>();
  }
  // A game is being played on `game`'s board and nothing else is on the field.
  void ExpectPlaying(const Game& game, int level) {
    Frames(1);
    ASSERT_TRUE(controller->Playing());
    EXPECT_TRUE(controller->enabled());
    EXPECT_EQ(controller->CurrentGame().get(), &game);
    EXPECT_EQ(game.Level(), level);
    EXPECT_FALSE(PauseShown());
    EXPECT_FALSE(game.Blocks()->Empty());
    for (const auto& block : engine::GameObject::FindGameObjectsWithTag("Block"))
      EXPECT_TRUE(game.Blocks()->Contains(block->GetInstanceID())) << "a block of another game";
    EXPECT_TRUE(engine::GameObject::FindGameObjectsWithTag("Ball").empty());
    EXPECT_EQ(Running(), 0);
    // The field takes the player's aim again.
    FireUp();
    EXPECT_TRUE(controller->VolleyInPlay());
  }
};

TEST_F(PlayFieldGameEndTest, ReplayingALevelCostsTwoHundredCrystals) {
  struct Case {
    int crystals;
    bool restarts;
  };
  // The refused case comes first because it leaves the field idle, while the paid one ends with a
  // game in play.
  for (const Case& c : {Case{199, false}, Case{200, true}}) {
    SCOPED_TRACE(testing::Message() << c.crystals << " crystals");
    // Set before the game is lost, so that the panel shown at its end can judge whether the replay
    // is affordable.
    Settings::GetProgress().crystals = c.crystals;
    auto game = LoseLevel(1);
    ExpectNothingLeft(*game);
    EXPECT_EQ(PanelButton("RestartButton")->interactable, c.restarts) << "the replay control shows whether it can be paid";
    // Called directly, past the disabled button, so the controller has to refuse an unaffordable
    // replay by itself.
    controller->RestartGame();
    if (!c.restarts) {
      Frames(1);
      EXPECT_EQ(Settings::GetCrystals(), 199);
      EXPECT_FALSE(controller->Playing());
      EXPECT_TRUE(PauseShown());
      EXPECT_EQ(Status(), "level is failed");
      ExpectNothingLeft(*game);
      continue;
    }
    EXPECT_EQ(Settings::GetCrystals(), 0);
    EXPECT_EQ(Status(), "is loaded");
    ASSERT_EQ(game->Blocks()->Count(), 1) << "the level's blocks are back";
    ExpectPlaying(*game, 1);
  }
}

// Goes through a tap on the control's place on the screen, which also tests that the button is
// connected to the replay: 450 - 200 = 250.
TEST_F(PlayFieldGameEndTest, TheReplayControlOfThePausePanelReplaysTheLevel) {
  Settings::GetProgress().crystals = 450;
  auto game = LoseLevel(1);
  ExpectNothingLeft(*game);
  TapControl("GameArea/PausePanel/Card/RestartButton");
  EXPECT_EQ(Settings::GetCrystals(), 250);
  ExpectPlaying(*game, 1);
}

TEST_F(PlayFieldGameEndTest, TheNextGameFollowsOnlyAWin) {
  // After a loss: nothing.
  auto lost = LoseLevel(1);
  EXPECT_FALSE(PanelButton("NextButton")->interactable);
  // As with the replay, the call goes past the disabled button: after a loss the controller must
  // stay on the lost game.
  controller->StartNextGame();
  Frames(1);
  EXPECT_FALSE(controller->Playing());
  EXPECT_TRUE(PauseShown());
  EXPECT_EQ(Status(), "level is failed");
  EXPECT_EQ(controller->CurrentGame(), lost);
  ExpectNothingLeft(*lost);

  // After the win of level 1: level 2.
  auto won = WinLevel(1);
  ExpectNothingLeft(*won);
  EXPECT_TRUE(PanelButton("NextButton")->interactable);
  TapControl("GameArea/PausePanel/Card/NextButton");
  auto next = Settings::GetMainGame(2);
  ASSERT_NE(next, nullptr);
  // The test never opens level 2 itself, so it can be open only through the win or the step to the
  // next game.
  EXPECT_TRUE(next->IsOpen());
  ExpectPlaying(*next, 2);
}

TEST_F(PlayFieldGameEndTest, WinningTheLastLevelLeadsToTheSameLevelAgain) {
  // The last level is found by asking for buttons until one is missing, so the test follows the
  // size of the level grid.
  int last = 1;
  while (ButtonCreator::GetLevelButton(last + 1)) ++last;
  ASSERT_GT(last, 1);
  auto won = WinLevel(last);
  ExpectNothingLeft(*won);
  controller->StartNextGame();
  // The single block was destroyed in the win, so finding one again shows that the level text was
  // read anew.
  ASSERT_EQ(won->Blocks()->Count(), 1) << "the same level, loaded again";
  ExpectPlaying(*won, last);
}

TEST_F(PlayFieldGameEndTest, AnEndlessGameHasNoNextGameAndIsPlayedAgainForNothing) {
  Settings::GetProgress().crystals = 500;
  for (GameTypes mode : {GameTypes::Classic, GameTypes::Survive}) {
    SCOPED_TRACE(mode == GameTypes::Classic ? "Classic" : "Survive");
    auto game = StartMode(mode);
    controller->CancelGame(true);
    ExpectNothingLeft(*game);
    EXPECT_FALSE(PanelButton("NextButton")->interactable);
    EXPECT_TRUE(PanelButton("RestartButton")->interactable);
    controller->StartNextGame();
    Frames(1);
    EXPECT_FALSE(controller->Playing());
    controller->RestartGame();
    Frames(1);
    ASSERT_TRUE(controller->Playing());
    EXPECT_NE(controller->CurrentGame(), game) << "a new game of the mode";
    EXPECT_EQ(controller->CurrentGame()->type, mode);
    EXPECT_FALSE(PauseShown());
    EXPECT_EQ(Settings::GetCrystals(), 500);
    controller->CancelGame(true);
    ExpectNothingLeft(*controller->CurrentGame());
  }
}
