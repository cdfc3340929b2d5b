// What the play field shows a player besides the board: the star bar where stars exist, and
// the hand that teaches the first drag.
#include "tests/gameplay/PlayFieldFixture.h"

TEST_F(PlayFieldTest, TheStarBarShowsOnlyInMainLevels) {
  struct Case {
    const char* what;
    GameTypes mode;
  };
  // A level after an endless game finds its bar again.
  for (const Case& c : {Case{"Classic", GameTypes::Classic}, Case{"a level", GameTypes::Main},
                        Case{"Survive", GameTypes::Survive}, Case{"a level again", GameTypes::Main}}) {
    SCOPED_TRACE(c.what);
    if (c.mode == GameTypes::Main)
      StartLevel(1, "s50");
    else
      StartMode(c.mode);
    const bool shown = c.mode == GameTypes::Main;
    for (const char* part : {"GameArea/HUD/Slider", "GameArea/HUD/Star1", "GameArea/HUD/Star2", "GameArea/HUD/Star3"})
      EXPECT_EQ(Named(part)->activeSelf(), shown) << part;
    controller->CancelGame(false);
  }
}

TEST_F(PlayFieldTest, AHandShowsTheDragFromTheBallOnTheFirstLevelUntilTheFirstVolley) {
  engine::GameObjectPtr hand = Named("GameArea/Hand");
  SetBalls(1);
  auto first = StartLevel(1, ";;;;;s1");
  ASSERT_TRUE(hand->activeSelf());
  // It starts on the ball and moves up from it.
  const engine::Vector3 ball = TouchScript::startBall->localPosition;
  EXPECT_NEAR((hand->localPosition - ball).Magnitude(), 0, 1e-4f);
  Seconds(1);
  EXPECT_GT(hand->localPosition.y, ball.y + 0.5f);
  engine.Input().TouchDown(0, ScreenOf({ball.x, 0, 0}));
  Frames(1);
  engine.Input().TouchMove(0, ScreenOf({ball.x + 0.5f, 0, 0}));
  Frames(1);
  EXPECT_FALSE(hand->activeSelf()) << "out of the way of an aim";
  engine.Input().TouchMove(0, ScreenOfWorld(0, 0.95f));  // above the aim zone: the aim is dropped
  Frames(1);
  engine.Input().TouchUp(0, ScreenOfWorld(0, 0.95f));
  Frames(1);
  EXPECT_FALSE(controller->VolleyInPlay());
  EXPECT_TRUE(hand->activeSelf()) << "back when the aim is dropped";
  FireUp();
  EXPECT_FALSE(hand->activeSelf()) << "the first volley ends the lesson";
  ASSERT_TRUE(RunUntil([&] { return !controller->Playing(); }, 20));
  ASSERT_TRUE(first->Finished());
  StartLevel(1, ";;;;;s1");
  EXPECT_FALSE(hand->activeSelf()) << "nor is it shown once the level is won";
  controller->CancelGame(false);
  StartLevel(2, "s50");
  EXPECT_FALSE(hand->activeSelf()) << "only the first level teaches";
  controller->CancelGame(false);
}
