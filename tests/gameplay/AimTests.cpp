// Aiming and volleys as the player gives them: where a touch counts, what a release launches
// and when, and which presses belong to the interface rather than to the aim.
#include "menus/ButtonActions.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "tests/gameplay/PlayFieldFixture.h"

namespace {
// One block in the top left corner, out of the way of volleys fired upwards.
const char* const kFarBlock = "s50";

// Compares launch times in order, to within 0.1 ms. The size check comes first because the loop
// indexes both lists by the length of `want`. A mismatch there leaves this helper but not the test
// that called it.
void ExpectTimes(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << "launch " << i + 1;
}
}  // namespace

TEST_F(PlayFieldTest, TouchesCountOnlyInsideTheAimZone) {
  struct Case {
    float height;  // world units
    bool aimsWhenMoved, launchesOnLift;
  };
  const Case cases[] = {
      {-0.9f, false, false},
      {-0.83f, false, false},  // the lower limit itself, the field's bottom line, is outside
      {-0.8299999f, true, true},
      {-0.7f, true, true},     // beside the launcher, level with it: the aim is kept off the floor
      {0.0f, true, true},
      {0.7999999f, true, true},
      {0.8f, false, false},  // the upper limit itself is outside
  };
  SetBalls(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "touch at world height " << c.height);
    auto game = StartLevel(1, kFarBlock);
    const engine::Vector2 from = ScreenAtHeight(-0.2f, c.height), to = ScreenAtHeight(0.2f, c.height);

    engine.Input().TouchDown(0, from);
    Frames(1);
    EXPECT_FALSE(LineShown());
    engine.Input().TouchMove(0, to);
    Frames(1);
    EXPECT_EQ(LineShown(), c.aimsWhenMoved);
    EXPECT_EQ(controller->onClick, c.aimsWhenMoved);
    engine.Input().TouchUp(0, to);
    Frames(1);
    EXPECT_FALSE(LineShown());
    EXPECT_EQ(controller->VolleyInPlay(), c.launchesOnLift);
    Seconds(0.3f);
    EXPECT_EQ(volley.size(), c.launchesOnLift ? 1u : 0u);

    controller->CancelGame(false);
    ExpectNothingLeft(*game);
    volley.clear();
  }
}

TEST_F(PlayFieldTest, TheAimLineRunsThroughTheFingerToAWallAndShowsItsBounce) {
  StartLevel(1, kFarBlock);
  const engine::Vector3 launcher = TouchScript::startBall->Position();
  // Up and to the right: the line meets the right wall before the top.
  engine.Input().TouchDown(0, ScreenOfWorld(0.1f, -0.5f));
  Frames(1);
  engine.Input().TouchMove(0, ScreenOfWorld(0.3f, -0.4f));
  Frames(1);
  ASSERT_TRUE(LineShown());
  engine::LineRenderer& line = *controller->lineRenderer;
  ASSERT_EQ(line.positionCount, 3);
  const engine::Vector3 start = line.GetPosition(0), wall = line.GetPosition(1), bounce = line.GetPosition(2);
  EXPECT_NEAR(start.x, launcher.x, 1e-5);
  EXPECT_NEAR(start.y, launcher.y + 0.015f, 1e-5);
  // Along the direction from the launcher to the finger at (0.3, -0.4).
  const float slope = (-0.4f - launcher.y) / (0.3f - launcher.x);
  EXPECT_NEAR((wall.y - start.y) / (wall.x - start.x), slope, 1e-3);
  const float rightWall = camera->ScreenToWorldPoint({1080, 0, 0}).x;
  EXPECT_NEAR(wall.x, rightWall, 2e-3) << "the line ends on the right wall";
  EXPECT_LT(bounce.x, wall.x) << "the bounce turns back into the field";
  EXPECT_NEAR((bounce.y - wall.y) / (wall.x - bounce.x), slope, 1e-3) << "at the angle it came in";
  EXPECT_EQ(wall.z, 0);
  // Dots the player reads at a glance: the ball's own picture, 6 pixels or more across.
  const float pixelsPerUnit = 1920 / (2 * camera->orthographicSize);
  EXPECT_GT(line.dotSpacing, 0);
  EXPECT_GE(std::min(line.startWidth, line.endWidth) * pixelsPerUnit, 6);
  ASSERT_NE(line.dotSprite, nullptr);
  EXPECT_EQ(line.dotSprite->path(), Settings::GetBall()->path());
  EXPECT_FALSE(controller->VolleyInPlay()) << "aiming alone launches nothing";
}

TEST_F(PlayFieldTest, TheAimLineStopsAtTheFirstBlockInItsWay) {
  auto game = StartLevel(1, ";;;;;s50");  // straight above the launcher
  const engine::Vector3 block = BlocksOf(*game).front()->Position();
  const engine::Vector3 launcher = TouchScript::startBall->Position();
  engine.Input().TouchDown(0, ScreenOfWorld(launcher.x, -0.5f));
  Frames(1);
  engine.Input().TouchMove(0, ScreenOfWorld(launcher.x, 0.2f));
  Frames(1);
  ASSERT_TRUE(LineShown());
  const engine::Vector3 hit = controller->lineRenderer->GetPosition(1), bounce = controller->lineRenderer->GetPosition(2);
  const float half = 0.45f * BlocksOf(*game).front()->LossyScale().y;
  EXPECT_NEAR(hit.y, block.y - half, 2e-3) << "on the block's lower face";
  EXPECT_LT(bounce.y, hit.y) << "and back down from it";
}

TEST_F(PlayFieldTest, ADragFromTheLauncherBallAims) {
  SetBalls(2);
  StartLevel(1, kFarBlock);
  const engine::Vector3 launcher = TouchScript::startBall->Position();
  const engine::Vector2 onBall = ScreenOfWorld(launcher.x, launcher.y);
  // Pressed on the ball itself: no direction yet, so nothing to draw and nothing to fire.
  engine.Input().TouchDown(0, onBall);
  Frames(1);
  engine.Input().TouchMove(0, onBall);
  Frames(1);
  EXPECT_EQ(controller->lineRenderer->positionCount, 0);
  // Dragged a little up and right of it, still in the field's lowest band.
  const engine::Vector2 near = ScreenOfWorld(launcher.x + 0.1f, launcher.y + 0.05f);
  engine.Input().TouchMove(0, near);
  Frames(1);
  ASSERT_TRUE(LineShown());
  EXPECT_EQ(controller->lineRenderer->positionCount, 3);
  engine.Input().TouchUp(0, near);
  Frames(1);
  ASSERT_TRUE(controller->VolleyInPlay());
  ASSERT_TRUE(RunUntil([&] { return !volley.empty(); }, 1));
  const engine::Vector2 v = Body(volley[0].ball)->velocity();
  EXPECT_NEAR(v.y / v.x, 0.5f, 2e-3) << "towards the finger";
}

TEST_F(PlayFieldTest, APressOnTheLauncherThatIsLiftedThereFiresNothing) {
  StartLevel(1, kFarBlock);
  const engine::Vector3 launcher = TouchScript::startBall->Position();
  Tap(ScreenOfWorld(launcher.x, launcher.y));
  Seconds(0.5f);
  EXPECT_FALSE(controller->VolleyInPlay());
  EXPECT_TRUE(volley.empty());
}

TEST_F(PlayFieldTest, AnAimBesideOrBelowTheLauncherStillRises) {
  SetBalls(1);
  StartLevel(1, kFarBlock);
  const engine::Vector3 launcher = TouchScript::startBall->Position();
  Click(ScreenOfWorld(launcher.x - 0.3f, launcher.y - 0.02f));
  ASSERT_TRUE(RunUntil([&] { return !volley.empty(); }, 1));
  const engine::Vector2 v = Body(volley[0].ball)->velocity();
  EXPECT_LT(v.x, 0);
  EXPECT_NEAR(v.y / v.Magnitude(), 0.17f, 1e-3) << "kept at the flattest aim";
}

// A touch that never moves shows no line and still fires, but on the lift and not while it is
// held. The two balls leave 0.25 s and 0.5 s after the lift, inside the 0.6 s waited.
TEST_F(PlayFieldTest, ATapInsideTheZoneLaunchesWhenItEnds) {
  SetBalls(2);
  StartLevel(1, kFarBlock);
  const engine::Vector2 at = ScreenOfWorld(0, 0.3f);
  engine.Input().TouchDown(0, at);
  Frames(1);
  EXPECT_FALSE(controller->VolleyInPlay()) << "a touch that begins launches nothing";
  EXPECT_FALSE(LineShown());
  Frames(5);  // held still
  EXPECT_FALSE(controller->VolleyInPlay());
  engine.Input().TouchUp(0, at);
  Frames(1);
  EXPECT_TRUE(controller->VolleyInPlay());
  Seconds(0.6f);
  EXPECT_EQ(volley.size(), 2u);
}

TEST_F(PlayFieldTest, EveryBallOfAVolleyGetsTheSamePush) {
  // The pushes in the table are worked out for this speed; with another one they would have to be
  // recomputed.
  ASSERT_EQ(controller->speed, 3);
  struct Case {
    float x, y;              // where the pointer is released, world units
    engine::Vector2 push;    // the launch push: towards (x, y + 0.8) from the launcher, of length 3
  };
  // For the second case the direction is (0.4, -0.4 + 0.8) = (0.4, 0.4). Scaled to length 3, each
  // part is 3 / sqrt(2) = 2.1213203.
  const Case cases[] = {
      {0, 0.3f, {0, 3}},                       // straight above the launcher
      {0.4f, -0.4f, {2.1213203f, 2.1213203f}},  // the height counts from 0.8 below the pointer
  };
  SetBalls(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pointer at (" << c.x << ", " << c.y << ")");
    volley.clear();
    auto game = StartLevel(1, kFarBlock);
    // The table measures x from 0, so its directions hold only while the launcher stands there.
    ASSERT_EQ(TouchScript::startBall->Position().x, 0);
    Click(ScreenOfWorld(c.x, c.y));
    // Each ball is looked at in the frame it leaves, before anything has deflected it.
    for (int frame = 0; frame < 60 && volley.size() < 4; ++frame) {
      // Balls from this index on were added during the frame just run, so each is measured once,
      // at its launch.
      const size_t before = volley.size();
      Frames(1);
      for (size_t i = before; i < volley.size(); ++i) {
        const engine::GameObjectPtr& ball = volley[i].ball;
        const float mass = Body(ball)->mass;
        const engine::Vector2 v = Body(ball)->velocity();
        // The push acts as an impulse, so the velocity is the push divided by the ball's mass.
        EXPECT_NEAR(v.x, c.push.x / mass, 2e-3) << "ball " << i + 1;
        EXPECT_NEAR(v.y, c.push.y / mass, 2e-3) << "ball " << i + 1;
        EXPECT_FLOAT_EQ(BallOf(ball)->FlightSpeed(), 3 / mass) << "ball " << i + 1;
      }
    }
    EXPECT_EQ(volley.size(), 4u);
    controller->CancelGame(false);
    ExpectNothingLeft(*game);
  }
}

TEST_F(PlayFieldTest, AVolleyLaunchesOnePeriodApartAndChecksTheTurnFromItsLastLaunch) {
  struct Case {
    const char* input;
    bool touch;
    double period;
  };
  const Case cases[] = {{"touch", true, 0.25}, {"pointer", false, 0.1}};
  SetBalls(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    volley.clear();
    auto game = StartLevel(1, kFarBlock);
    const engine::GameObjectPtr block = game->Blocks()->Values().front();
    const float row0 = block->localPosition.y;
    const engine::Vector2 up = ScreenOfWorld(0, 0.3f);
    if (c.touch)
      Tap(up);
    else
      Click(up);
    const double released = engine::Time::preciseTime();  // the frame of the lift or the button's release
    ASSERT_TRUE(controller->VolleyInPlay());

    ASSERT_TRUE(RunUntil([&] { return volley.size() == 5; }, 2));
    ExpectTimes(TimesAfter(volley, released), {c.period, 2 * c.period, 3 * c.period, 4 * c.period, 5 * c.period});
    // With the balls gone, the first turn-end check can already end the turn. Balls still flying
    // would put the advance off to a later check and spoil the expected time.
    RemoveVolley();

    double advanced = -1;
    ASSERT_TRUE(RunUntil(
        [&] {
          // Exact comparison is intended: `row0` is a copy of this same value, so the first frame
          // that moves the block at all is the one timed.
          if (block->localPosition.y == row0) return false;
          advanced = engine::Time::preciseTime() - released;
          return true;
        },
        2));
    EXPECT_NEAR(advanced, 5 * c.period + 0.5, 1e-4) << "the turn-end check begins at the last launch, then every 0.5 s";
    EXPECT_NEAR(block->localPosition.y, row0 + kRowStep, 1e-5);
    EXPECT_FALSE(controller->VolleyInPlay());
    // A second spans two more of the 0.5 s checks, enough for a repeated advance to show.
    Seconds(1);
    EXPECT_NEAR(block->localPosition.y, row0 + kRowStep, 1e-5) << "one advance per turn";
    controller->CancelGame(false);
    ExpectNothingLeft(*game);
  }
}

// Where a press begins decides whose it is. Begun on the control, it never aims, and clicks only
// if released there; begun on the field, it aims even when it ends over the control.
TEST_F(PlayFieldTest, APressThatBeginsOnAControlIsNotAnAim) {
  SetBalls(1);
  auto game = StartLevel(1, kFarBlock);
  // A control over the middle of the field, well inside the aim zone.
  engine::GameObjectPtr control = engine::GameObject::Create("Control", area->FindChild("HUD"));
  auto* rect = control->AddComponent<engine::RectTransform>();
  rect->offsetMin = {-150, -150};
  rect->offsetMax = {150, 150};
  control->AddComponent<engine::Image>();
  int clicks = 0;
  control->AddComponent<engine::Button>()->AddListener([&] { ++clicks; });
  Frames(1);
  const engine::Vector2 onControl = ScreenOfControl(*control), nearBy = onControl + engine::Vector2{60, 40};
  const engine::Vector2 onField = ScreenOfWorld(0.2f, 0.6f);
  // These checks rule out other reasons for a missing aim: the control lies within the heights
  // that accept one, the raycast finds it there, and nothing covers the field point.
  ASSERT_GT(WorldHeightOf(onControl), -0.6f);
  ASSERT_LT(WorldHeightOf(onControl), 0.8f);
  ASSERT_EQ(engine::EventSystem::Raycast(engine.GetScene(), onControl), control.get());
  ASSERT_EQ(engine::EventSystem::Raycast(engine.GetScene(), onField), nullptr);

  struct Case {
    const char* what;
    engine::Vector2 from, to;
    int clicked;
  };
  const Case cases[] = {
      {"a touch moved within the control", onControl, nearBy, 1},
      {"a touch dragged from the control onto the field", onControl, onField, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clicks = 0;
    engine.Input().TouchDown(0, c.from);
    Frames(1);
    engine.Input().TouchMove(0, c.to);
    Frames(1);
    EXPECT_FALSE(LineShown());
    engine.Input().TouchUp(0, c.to);
    Frames(1);
    EXPECT_FALSE(controller->VolleyInPlay());
    EXPECT_EQ(clicks, c.clicked);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "the pointer: " << c.what);
    clicks = 0;
    // The pointer is moved before the button goes down, so that the press itself lands on the
    // control.
    engine.Input().PointerMove(c.from);
    engine.Input().PointerButton(0, true);
    Frames(1);
    engine.Input().PointerMove(c.to);
    Frames(1);
    EXPECT_FALSE(LineShown());
    engine.Input().PointerButton(0, false);
    Frames(1);
    EXPECT_FALSE(controller->VolleyInPlay());
    EXPECT_EQ(clicks, c.clicked);
  }
  // Longer than the first launch delay of either input, so a volley wrongly started by the last
  // drag would have shown a ball by now.
  Seconds(0.5f);
  EXPECT_TRUE(volley.empty());

  // The same drag begun on the field is an aim.
  engine.Input().TouchDown(0, onField);
  Frames(1);
  engine.Input().TouchMove(0, nearBy);
  Frames(1);
  EXPECT_TRUE(LineShown());
  engine.Input().TouchUp(0, nearBy);
  Frames(1);
  EXPECT_TRUE(controller->VolleyInPlay());
  EXPECT_EQ(clicks, 0) << "a press that began on the field is not the control's";
}

// The press that picks the level sits at a height where the field accepts aims. Its release must
// not be taken for a shot once the menu has gone and the level is running.
TEST_F(PlayFieldTest, TheTapThatStartsALevelFiresNoVolley) {
  SetBalls(2);
  struct Case {
    const char* input;
    bool touch;
  };
  for (const Case& c : {Case{"touch", true}, Case{"pointer", false}}) {
    SCOPED_TRACE(c.input);
    volley.clear();
    engine::Button* button = ButtonCreator::GetLevelButton(1);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->gameObject()->activeInHierarchy()) << "the level grid is on screen";
    const engine::Vector2 at = ScreenOfControl(*button->gameObject());
    engine::GameObject* hit = engine::EventSystem::Raycast(engine.GetScene(), at);
    // The raycast may hit the button or a direct child drawn over it; either proves that the tap
    // will reach this button.
    ASSERT_TRUE(hit == button->gameObject() || (hit && hit->Parent() == button->gameObject()));
    // Where the button is, the field takes aims once the menu is gone.
    ASSERT_GT(WorldHeightOf(at), -0.6f);
    ASSERT_LT(WorldHeightOf(at), 0.8f);

    if (c.touch)
      Tap(at);
    else
      Click(at);
    ASSERT_TRUE(controller->Playing()) << "the level starts";
    ASSERT_NE(controller->CurrentGame(), nullptr);
    EXPECT_EQ(controller->CurrentGame()->Level(), 1);
    EXPECT_EQ(engine::EventSystem::Raycast(engine.GetScene(), at), nullptr) << "the menu is gone";
    EXPECT_FALSE(controller->VolleyInPlay());
    // Launches are delayed, by 0.25 s for touch and 0.1 s for the pointer, so an empty list right
    // after the tap would prove little.
    Seconds(0.5f);
    EXPECT_FALSE(controller->VolleyInPlay());
    EXPECT_TRUE(volley.empty());

    // Back to the level grid for the next case.
    controller->CancelGame(false);
    ExpectNothingLeft(*controller->CurrentGame());
    ButtonActions::GoHome();
    Frames(1);
  }
}

// Further releases are tried in two stages, while balls are still leaving and once all have left
// but some still fly. Neither may add a ball or shift the first volley's times.
TEST_F(PlayFieldTest, ASecondReleaseDuringAVolleyStartsNoSecondVolley) {
  SetBalls(3);
  auto game = StartLevel(1, kFarBlock);
  const engine::Vector2 up = ScreenOfWorld(0, 0.3f), aside = ScreenOfWorld(0.3f, 0.3f);
  Tap(up);
  const double released = engine::Time::preciseTime();
  // At 0.3 s the first ball has left (0.25 s) and the second has not (0.5 s), which puts the next
  // inputs in the middle of the volley.
  Seconds(0.3f);
  ASSERT_EQ(volley.size(), 1u);
  Tap(aside);    // while the volley is still leaving the launcher
  Click(aside);
  Drag(aside, up);
  ASSERT_TRUE(RunUntil([&] { return volley.size() == 3; }, 2));
  Frames(2);
  // Without a ball in flight the turn might already be over, and the tap below would rightly start
  // a new volley.
  ASSERT_FALSE(TouchScript::balls.empty()) << "the volley is still in play";
  Tap(aside);  // after the last launch, balls still flying
  Click(aside);
  ASSERT_TRUE(RunUntil([&] { return !controller->VolleyInPlay(); }, 15));
  EXPECT_EQ(volley.size(), 3u);
  ExpectTimes(TimesAfter(volley, released), {0.25, 0.5, 0.75});
  EXPECT_EQ(game->Blocks()->Count(), 1);
  // Once the turn is over the next release is a volley again.
  Tap(up);
  EXPECT_TRUE(controller->VolleyInPlay());
}
