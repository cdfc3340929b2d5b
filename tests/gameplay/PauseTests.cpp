// Pausing a game and what each way out of the pause keeps, and the end panel of each mode.
#include "platform/ui/Text.h"
#include "tests/gameplay/PlayFieldFixture.h"

namespace {
// Blocks out of the way of a volley fired up, and an extra-ball item in its path.
const char* const kLevel = "s40;;;;;;;;;;s40\n\n\n\n\n;;;;;b";
}  // namespace

class PlayFieldPauseTest : public PlayFieldTest {
 protected:
  bool MenuShown() { return Named("GameArea/PauseMenu")->activeSelf(); }
  std::string Text(const char* path) { return Named(path)->GetComponent<engine::Text>()->text; }
  std::shared_ptr<Game> Start(GameTypes mode) {
    if (mode != GameTypes::Main) return StartMode(mode);
    SetBalls(3);
    return StartLevel(1, kLevel);
  }
  enum class Way { Control, Back, FocusLost };
  void PauseBy(Way way) {
    switch (way) {
      case Way::Control:
        TapControl("GameArea/HUD/PauseButton");
        break;
      case Way::Back:
        engine.Input().BackKey();
        Frames(1);
        break;
      case Way::FocusLost:
        engine.SetFocus(false);
        Frames(1);
        break;
    }
  }
};

TEST_F(PlayFieldPauseTest, EachWayOfPausingStopsGameTimeUntilTheGameGoesOn) {
  struct Case {
    const char* what;
    Way way;
  };
  const Case cases[] = {{"the HUD's control", Way::Control}, {"the Back key", Way::Back}, {"losing focus", Way::FocusLost}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    volley.clear();
    auto game = Start(GameTypes::Main);
    FireUp();
    ASSERT_TRUE(RunUntil([&] { return volley.size() == 2; }, 2));
    PauseBy(c.way);
    ASSERT_TRUE(controller->Paused());
    EXPECT_TRUE(MenuShown());
    EXPECT_EQ(Text("GameArea/PauseMenu/Card/Caption"), "LEVEL 1");
    const engine::Vector3 at = volley[0].ball->localPosition;
    Seconds(2);
    EXPECT_EQ(volley[0].ball->localPosition, at) << "balls stand still";
    EXPECT_EQ(volley.size(), 2u) << "no ball leaves the launcher";
    // A press on the field while paused aims nothing.
    engine.Input().TouchDown(0, ScreenOfWorld(0.2f, 0.3f));
    Frames(1);
    engine.Input().TouchMove(0, ScreenOfWorld(0.3f, 0.3f));
    Frames(1);
    EXPECT_FALSE(LineShown());
    engine.Input().TouchUp(0, ScreenOfWorld(0.3f, 0.3f));
    Frames(1);

    if (c.way == Way::Back) {
      engine.Input().BackKey();  // Back again goes on
      Frames(1);
    } else {
      TapControl("GameArea/PauseMenu/Card/ResumeButton");
    }
    EXPECT_FALSE(controller->Paused());
    EXPECT_FALSE(MenuShown());
    Seconds(0.5f);
    EXPECT_NE(volley[0].ball->localPosition, at) << "the volley flies on";
    EXPECT_GT(volley.size(), 2u) << "and the rest of it leaves";
    controller->CancelGame(false);
    ExpectNothingLeft(*game);
  }
}

TEST_F(PlayFieldPauseTest, LeavingAMainLevelFromThePauseChangesNothingSaved) {
  for (const char* way : {"Home", "Restart"}) {
    SCOPED_TRACE(way);
    volley.clear();
    auto game = Start(GameTypes::Main);
    Settings::SaveSettings();
    const std::string before = Saved();
    FireUp();
    ASSERT_TRUE(RunUntil([&] { return !volley.empty(); }, 1));
    BallOf(volley[0].ball)->OnContact(BlocksOf(*game).front());  // points
    for (const auto& item : *game->Items()) BallOf(volley[0].ball)->OnContact(item);  // and a ball
    ASSERT_EQ(Settings::GetBallCount(), 4);
    PauseBy(Way::Back);
    TapControl((std::string("GameArea/PauseMenu/Card/") + way + "Button").c_str());
    Frames(1);
    EXPECT_EQ(Saved(), before);
    EXPECT_EQ(Settings::GetBallCount(), 3) << "the item's ball comes with the next attempt";
    EXPECT_EQ(game->Record(), 0);
    EXPECT_EQ(engine::Time::timeScale(), 1);
    EXPECT_FALSE(MenuShown());
    if (std::string(way) == "Home") {
      EXPECT_FALSE(area->activeSelf()) << "the menu is back";
      EXPECT_FALSE(controller->Playing());
      ExpectNothingLeft(*game);
      area->SetActive(true);
    } else {
      ASSERT_TRUE(controller->Playing()) << "the level starts again, for nothing";
      EXPECT_EQ(controller->CurrentGame(), game);
      EXPECT_EQ(game->Blocks()->Count(), 2);
      EXPECT_EQ(game->Items()->size(), 1u);
      EXPECT_EQ(TouchScript::record, 0);
      controller->CancelGame(false);
    }
  }
}

TEST_F(PlayFieldPauseTest, LeavingAnEndlessGameFromThePauseEndsItWithItsScoreCounted) {
  struct Case {
    GameTypes mode;
    const char* way;
    int score;
  };
  const Case cases[] = {
      {GameTypes::Classic, "Home", 1200},
      {GameTypes::Classic, "Restart", 3400},
      {GameTypes::Survive, "Home", 500},
      {GameTypes::Survive, "Restart", 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.way << " " << c.score);
    auto game = Start(c.mode);
    TouchScript::record = c.score;
    PauseBy(Way::Control);
    EXPECT_EQ(Text("GameArea/PauseMenu/Card/Caption"),
              (c.mode == GameTypes::Classic ? "CLASSIC · " : "SURVIVE · ") + std::to_string(c.score));
    TapControl((std::string("GameArea/PauseMenu/Card/") + c.way + "Button").c_str());
    Frames(1);
    ASSERT_NE(Settings::GetExGame(c.mode), nullptr);
    EXPECT_EQ(Settings::GetExGame(c.mode)->Record(), c.score);
    EXPECT_NE(Saved().find("\"record\":" + std::to_string(c.score)), std::string::npos) << "and saved";
    EXPECT_FALSE(MenuShown());
    if (std::string(c.way) == "Home") {
      EXPECT_FALSE(area->activeSelf());
      ExpectNothingLeft(*game);
      area->SetActive(true);
    } else {
      ASSERT_TRUE(controller->Playing());
      EXPECT_NE(controller->CurrentGame(), game) << "a new game of the mode";
      EXPECT_EQ(controller->CurrentGame()->type, c.mode);
      EXPECT_EQ(TouchScript::record, 0);
      EXPECT_FALSE(Named("GameArea/PausePanel")->activeSelf());
      controller->CancelGame(true);
    }
  }
}

TEST_F(PlayFieldPauseTest, EachModeEndsOnAPanelOfItsOwn) {
  struct Case {
    const char* what;
    GameTypes mode;
    bool won;
    int score;
    int crystals;
    std::string caption, big, status, line;
    bool stars, hint;
  };
  const Case cases[] = {
      {"a level won", GameTypes::Main, true, 20, 500, "LEVEL", "1", "level is passed", "Score 20", true, false},
      {"a level lost, no crystals", GameTypes::Main, false, 0, 0, "LEVEL", "1", "level is failed", "Score 0", true, true},
      {"a first Classic game", GameTypes::Classic, false, 900, 0, "CLASSIC", "900", "New best", "Best 900", false, false},
      {"a lower Classic game", GameTypes::Classic, false, 400, 0, "CLASSIC", "400", "Game over", "Best 900", false, false},
      {"a Survive game", GameTypes::Survive, true, 70, 0, "SURVIVE", "70", "New best", "Best 70", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings::GetProgress().crystals = c.crystals;
    auto game = c.mode == GameTypes::Main ? StartLevel(1, ";;;;;s1") : StartMode(c.mode);
    if (c.won && c.mode == GameTypes::Main) {
      SetBalls(1);
      FireUp();
      ASSERT_TRUE(RunUntil([&] { return !controller->Playing(); }, 20));
    } else {
      TouchScript::record = c.score;
      controller->CancelGame(c.won);
    }
    EXPECT_EQ(Text("GameArea/PausePanel/Card/LevelCaption"), c.caption);
    EXPECT_EQ(Text("GameArea/PausePanel/Card/Level"), c.big);
    EXPECT_EQ(Status(), c.status);
    EXPECT_EQ(Text("GameArea/PausePanel/Card/Score"), c.line);
    EXPECT_EQ(Named("GameArea/PausePanel/Card/Stars/Star1")->activeSelf(), c.stars);
    EXPECT_EQ(Named("GameArea/PausePanel/Card/ReplayHint")->activeSelf(), c.hint);
    EXPECT_EQ(Text("GameArea/PausePanel/Card/RestartButton/Label"), c.mode == GameTypes::Main ? "Replay" : "Play again");
  }
}
