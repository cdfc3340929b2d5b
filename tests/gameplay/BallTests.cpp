// The balls of a volley: where they land and come home, flat and escaped balls, the items they
// pick up, and the speed they keep.
#include <map>

#include "tests/gameplay/PlayFieldFixture.h"

namespace {
// Level texts: `;` between the 11 columns, a line per row, row 0 at the top. Volleys fired
// straight up from the launcher (column 5) touch nothing but the top wall.
const char* const kFarBlock = "s50";

engine::Vector2 Direction(engine::Vector2 v) { return v / v.Magnitude(); }
}  // namespace

class PlayFieldBallTest : public PlayFieldTest {
 protected:
  // A volley of `n` balls fired straight up, once every ball has left the launcher.
  void FireAndWaitForAll(int n) {
    FireUp();
    ASSERT_TRUE(RunUntil([&] { return static_cast<int>(volley.size()) == n; }, 3));
  }
  void Land(const engine::GameObjectPtr& ball, float x) {
    ball->localPosition = {x, -3.9f, 0};
    BallOf(ball)->OnContact(bottom);
  }
  // Moves a ball to a free place, at rest.
  void Park(const engine::GameObjectPtr& ball, engine::Vector3 at) {
    ball->localPosition = at;
    Body(ball)->SetVelocity({0, 0});
  }

  engine::GameObjectPtr bottom = Named("GameArea/Bottom");
};

TEST_F(PlayFieldBallTest, TheFirstLandingMovesTheLauncherAndEveryOtherBallGlidesToIt) {
  SetBalls(3);
  auto game = StartLevel(1, kFarBlock);
  const float row0 = game->Blocks()->Values().front()->localPosition.y;
  FireAndWaitForAll(3);
  const engine::GameObjectPtr first = volley[0].ball, second = volley[1].ball, third = volley[2].ball;
  ASSERT_FALSE(TouchScript::startBall->activeSelf()) << "the launcher is hidden while the volley leaves";

  Land(first, 1.5f);
  EXPECT_EQ(TouchScript::startBall->localPosition, (engine::Vector3{1.5f, -3.9f, 0}));
  EXPECT_TRUE(TouchScript::startBall->activeSelf());
  EXPECT_TRUE(TouchScript::FirstEnter());
  EXPECT_TRUE(BallOf(first)->readyToDel);
  EXPECT_EQ(Body(first)->velocity(), (engine::Vector2{0, 0}));

  Land(second, -2.0f);
  EXPECT_EQ(TouchScript::startBall->localPosition, (engine::Vector3{1.5f, -3.9f, 0})) << "only the first landing moves it";

  // The third ball comes down by itself, straight under where it was fired.
  std::map<const engine::GameObject*, engine::Vector3> lastSeen;
  ASSERT_TRUE(RunUntil(
      [&] {
        for (const auto& ball : TouchScript::balls) lastSeen[ball.get()] = ball->localPosition;
        EXPECT_EQ(TouchScript::startBall->localPosition, (engine::Vector3{1.5f, -3.9f, 0}));
        return TouchScript::balls.empty();
      },
      10));
  for (const auto& ball : {first, second, third}) {
    SCOPED_TRACE(ball == first ? "first" : ball == second ? "second" : "third");
    ASSERT_TRUE(lastSeen.count(ball.get()));
    const engine::Vector3 at = lastSeen[ball.get()];
    // It leaves on touching the launcher: the two are 0.24 across.
    EXPECT_LT((at - engine::Vector3{1.5f, -3.9f, 0}).Magnitude(), 0.25f) << at.x << ", " << at.y;
    EXPECT_FALSE(engine::Exists(ball));
  }
  ASSERT_TRUE(RunUntil([&] { return !controller->VolleyInPlay(); }, 1));
  EXPECT_NEAR(game->Blocks()->Values().front()->localPosition.y, row0 + kRowStep, 1e-5);

  // The next volley leaves from there.
  FireUp();
  ASSERT_TRUE(RunUntil([&] { return volley.size() == 4; }, 1));
  EXPECT_NEAR(volley[3].ball->localPosition.x, 1.5f, 1e-4);
}

TEST_F(PlayFieldBallTest, AFlatBallAfterTheFirstLandingIsPushedDownAndLeft) {
  struct Case {
    GameTypes mode;
    bool leavesTheVolley;
  };
  for (const Case& c : {Case{GameTypes::Main, true}, Case{GameTypes::Classic, false}}) {
    SCOPED_TRACE(c.mode == GameTypes::Main ? "Main" : "Classic");
    SetBalls(2);
    volley.clear();
    std::shared_ptr<Game> game = c.mode == GameTypes::Main ? StartLevel(1, kFarBlock) : StartMode(GameTypes::Classic);
    FireAndWaitForAll(2);
    const engine::GameObjectPtr flat = volley[1].ball;
    Land(volley[0].ball, 0);
    Park(flat, {0, 0, 0});
    Frames(1);
    ASSERT_TRUE(InVolley(flat));
    const float speed = BallOf(flat)->FlightSpeed();
    Body(flat)->SetVelocity({speed, 0});  // exactly level
    Frames(1);
    const double stuckAt = engine::Time::preciseTime();
    EXPECT_EQ(InVolley(flat), !c.leavesTheVolley);
    ASSERT_TRUE(engine::Exists(flat)) << "it stays on the field for now";

    // The push (-2, -2) acts over the next step, on top of the flight the ball keeps.
    const float k = Ball::kMinSteepness;
    const engine::Vector2 kept = engine::Vector2{std::sqrt(1 - k * k), -k} * speed;
    const engine::Vector2 pushed = kept + engine::Vector2{-2, -2} * (kFrame / Body(flat)->mass);
    Frames(1);
    const engine::Vector2 d = Direction(Body(flat)->velocity());
    EXPECT_NEAR(d.x, Direction(pushed).x, 1e-4);
    EXPECT_NEAR(d.y, Direction(pushed).y, 1e-4);
    EXPECT_NEAR(Body(flat)->velocity().Magnitude(), speed, 1e-3);
    EXPECT_EQ(InVolley(flat), !c.leavesTheVolley);

    if (c.leavesTheVolley) {
      // Held where it is, so that only its delayed end can take it.
      Body(flat)->bodyType = engine::RigidbodyType2D::Kinematic;
      Body(flat)->SetVelocity({0, 0});
      ASSERT_TRUE(RunUntil([&] { return !engine::Exists(flat); }, 12));
      EXPECT_NEAR(engine::Time::preciseTime() - stuckAt, 10, 1e-4);
    } else {
      Seconds(0.5f);
      EXPECT_TRUE(InVolley(flat)) << "it flies on as part of the volley";
      EXPECT_GT(Body(flat)->velocity().Magnitude(), 0);
    }
    controller->CancelGame(false);
    ExpectNothingLeft(*game);
  }
}

TEST_F(PlayFieldBallTest, ABallPastTheSideLimitLeavesAtOnce) {
  SetBalls(3);
  auto game = StartLevel(1, kFarBlock);
  FireAndWaitForAll(3);
  struct Case {
    float x;
    bool leaves;
  };
  const Case cases[] = {{4.05f, true}, {-4.05f, true}, {3.95f, false}};  // the walls end at 3.8125
  for (size_t i = 0; i < 3; ++i) Park(volley[i].ball, {cases[i].x, 0, 0});
  Frames(1);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(testing::Message() << "ball at x " << cases[i].x);
    EXPECT_EQ(InVolley(volley[i].ball), !cases[i].leaves);
    EXPECT_EQ(engine::Exists(volley[i].ball), !cases[i].leaves);
  }
  EXPECT_FALSE(TouchScript::FirstEnter()) << "an escaped ball is no landing";
  EXPECT_FALSE(TouchScript::startBall->activeSelf());
  Seconds(1);
  EXPECT_TRUE(InVolley(volley[2].ball));
  EXPECT_EQ(TouchScript::balls.size(), 1u) << "escaped balls never come back";
}

TEST_F(PlayFieldBallTest, TwoBallsThatMeetEachSpinFasterAndFlyOnThroughOneAnother) {
  SetBalls(3);
  auto game = StartLevel(1, kFarBlock);
  FireAndWaitForAll(3);
  const engine::GameObjectPtr a = volley[0].ball, b = volley[1].ball, apart = volley[2].ball;
  Park(a, {-1, 0, 0});
  Park(b, {1, 0, 0});
  Park(apart, {-2, 2, 0});
  const float speed = BallOf(a)->FlightSpeed();
  Body(a)->SetVelocity({speed, 0});
  Body(b)->SetVelocity({-speed, 0});
  Body(apart)->SetVelocity({0, speed});
  for (const auto& ball : {a, b, apart}) Body(ball)->SetAngularVelocity(0);
  RunUntil([&] { return a->localPosition.x > b->localPosition.x + 0.5f; }, 2);
  EXPECT_FLOAT_EQ(Body(a)->angularVelocity(), Ball::kSpinOnTouch);
  EXPECT_FLOAT_EQ(Body(b)->angularVelocity(), Ball::kSpinOnTouch);
  EXPECT_FLOAT_EQ(Body(apart)->angularVelocity(), 0) << "a ball that met none keeps its spin";
  EXPECT_GT(Body(a)->velocity().x, 0) << "balls do not bounce off one another";
}

// Items lie in rows of their own, away from column 5; blocks in rows 0 and 1.
class PlayFieldItemTest : public PlayFieldBallTest {
 protected:
  static constexpr const char* kBoard =
      "s30;s30;s30;l;;;;;s30\n"  // a line item in row 0, among four blocks
      "s30;;;;;;;;;s30\n"
      ";;;;l\n"                  // a line item in a row with no block
      ";;;d;;;;b";               // a destroy and an extra-ball item in row 3

  engine::GameObjectPtr Item(const Game& game, const char* tag, int row) const {
    const float rowHeight = BlocksOf(game).front()->localPosition.y - row * 0.51f;
    for (const auto& item : *game.Items())
      if (item->CompareTag(tag) && std::abs(item->localPosition.y - rowHeight) < 0.01f) return item;
    ADD_FAILURE() << "no " << tag << " in row " << row;
    return nullptr;
  }
  static std::vector<int> Healths(const Game& game) {
    std::vector<int> out;
    for (const auto& block : BlocksOf(game)) out.push_back(HealthOf(block));
    return out;
  }
};

TEST_F(PlayFieldItemTest, LineAndDestroyItemsDamageWhatTheyReach) {
  struct Case {
    const char* what;
    const char* tag;
    int row;
    int multiplier;
    std::vector<int> healths;  // top row first, left to right
    int points;
  };
  const Case cases[] = {
      {"line item in an empty row", "LineBlock", 2, 2, {30, 30, 30, 30, 30, 30}, 0},
      {"line item in row 0", "LineBlock", 0, 2, {10, 10, 10, 10, 30, 30}, 4 * 10 * 2 * 10},
      {"destroy item", "DestroyBlock", 3, 3, {25, 25, 25, 25, 25, 25}, 6 * 5 * 3 * 10},
  };
  SetBalls(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    volley.clear();
    auto game = StartLevel(1, kBoard);
    ASSERT_EQ(game->Blocks()->Count(), 6);
    ASSERT_EQ(game->Items()->size(), 4u);
    const engine::GameObjectPtr item = Item(*game, c.tag, c.row);
    ASSERT_NE(item, nullptr);
    FireAndWaitForAll(1);
    TouchScript::collisions = c.multiplier;
    const int before = TouchScript::record;
    BallOf(volley[0].ball)->OnContact(item);
    EXPECT_EQ(Healths(*game), c.healths);
    EXPECT_EQ(TouchScript::record - before, c.points);
    EXPECT_EQ(std::count(game->Items()->begin(), game->Items()->end(), item), 0) << "the item is used up";
    Frames(1);
    EXPECT_FALSE(engine::Exists(item));
    EXPECT_EQ(game->Items()->size(), 3u);
    controller->CancelGame(false);
    ExpectNothingLeft(*game);
  }
}

TEST_F(PlayFieldItemTest, ALineItemThatDestroysBlocksRaisesTheMultiplierAsItGoes) {
  SetBalls(1);
  auto game = StartLevel(1, "s20;s20;l;;;;;;;s50");
  FireAndWaitForAll(1);
  Frames(1);
  ASSERT_TRUE(controller->inAction);
  TouchScript::collisions = 1;
  TouchScript::record = 0;
  BallOf(volley[0].ball)->OnContact(Item(*game, "LineBlock", 0));
  // Each block takes its damage before its points: 10 x 2, 10 x 3 (the two destroyed), then 10 x 3.
  EXPECT_EQ(TouchScript::record, (20 + 30 + 30) * 10);
  EXPECT_EQ(game->Blocks()->Count(), 1);
  EXPECT_EQ(HealthOf(game->Blocks()->Values().front()), 30);
}

TEST_F(PlayFieldItemTest, AnExtraBallCountsOnlyWhileTheLevelHasNoRecord) {
  struct Case {
    int level;
    int storedRecord;
    int ballsAfter;
  };
  for (const Case& c : {Case{1, 0, 4}, Case{2, 50, 3}}) {
    SCOPED_TRACE(testing::Message() << "stored record " << c.storedRecord);
    SetBalls(3);
    volley.clear();
    auto game = StartLevel(c.level, kBoard);
    game->SetRecord(c.storedRecord);
    auto* label = area->FindChild("PausePanel/Card/BallCountText")->GetComponent<engine::Text>();
    label->text = "stale";
    const engine::GameObjectPtr item = Item(*game, "AddBall", 3);
    FireUp();
    ASSERT_TRUE(RunUntil([&] { return volley.size() == 1; }, 1));
    BallOf(volley[0].ball)->OnContact(item);
    EXPECT_EQ(Settings::GetBallCount(), c.ballsAfter);
    EXPECT_EQ(label->text, "Balls: " + std::to_string(c.ballsAfter));
    // The volley is still leaving the launcher: a ball won counts in it at once.
    Seconds(1.5f);
    EXPECT_EQ(static_cast<int>(volley.size()), c.ballsAfter);
    controller->CancelGame(false);
    ExpectNothingLeft(*game);
  }
}

TEST_F(PlayFieldItemTest, AnItemTouchedByTwoBallsInOneStepActsOnce) {
  struct Case {
    const char* tag;
    int row;
    std::vector<int> healths;
    int balls;
  };
  const Case cases[] = {
      {"DestroyBlock", 3, {25, 25, 25, 25, 25, 25}, 2},
      {"LineBlock", 0, {10, 10, 10, 10, 30, 30}, 2},
      {"AddBall", 3, {30, 30, 30, 30, 30, 30}, 3},
  };
  int level = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    SetBalls(2);
    volley.clear();
    auto game = StartLevel(++level, kBoard);  // a level of its own: no record from the case before
    ASSERT_EQ(game->Record(), 0);
    const engine::GameObjectPtr item = Item(*game, c.tag, c.row);
    FireAndWaitForAll(2);
    Frames(2);  // the last ball's colliders are on 0.01 s after its launch
    for (const Launch& l : volley) Park(l.ball, item->localPosition);
    Frames(1);  // both touch it in the next step
    EXPECT_FALSE(engine::Exists(item));
    EXPECT_EQ(Healths(*game), c.healths);
    EXPECT_EQ(Settings::GetBallCount(), c.balls);
    controller->CancelGame(false);
    ExpectNothingLeft(*game);
  }
}

TEST_F(PlayFieldBallTest, AFlightThatWasSlowedOrFlattenedIsSetRightInTheNextFrame) {
  SetBalls(1);
  auto game = StartLevel(1, kFarBlock);
  FireAndWaitForAll(1);
  const engine::GameObjectPtr ball = volley[0].ball;
  const float speed = BallOf(ball)->FlightSpeed();
  const float k = Ball::kMinSteepness, flatX = std::sqrt(1 - k * k);
  struct Case {
    const char* what;
    engine::Vector2 velocity;   // given to the ball, in units of its flight speed
    engine::Vector2 direction;  // the flight one frame later
  };
  const Case cases[] = {
      {"slowed to half", {0.3f, 0.4f}, {0.6f, 0.8f}},
      {"sped up", {-1.2f, -1.6f}, {-0.6f, -0.8f}},
      {"flat, rising to the right", {0.9995f, 0.03f}, {flatX, k}},
      {"flat, falling to the left", {-0.9995f, -0.03f}, {-flatX, -k}},
      {"level, moving left", {-1, 0}, {-flatX, -k}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Park(ball, {0, 0, 0});  // in open space, nothing to touch for a while
    Frames(1);
    Body(ball)->SetVelocity(c.velocity * speed);
    Frames(1);
    const engine::Vector2 v = Body(ball)->velocity();
    EXPECT_NEAR(v.Magnitude(), speed, 1e-4f);
    EXPECT_NEAR(v.x / speed, c.direction.x, 1e-4f);
    EXPECT_NEAR(v.y / speed, c.direction.y, 1e-4f);
  }
}

TEST_F(PlayFieldBallTest, BallsKeepTheirSpeedAndNeverFlyFlat) {
  SetBalls(5);
  // Slanted faces turn balls to every angle.
  auto game = StartLevel(1,
                         "t99;;T99;;h99;;t99;;T99;;h99\n"
                         ";h99;;t99;;;;T99;;h99\n"
                         "\n"
                         "T99;;;;t99;h99;T99;;;;t99");
  const int healthBefore = 99 * game->Blocks()->Count();
  // As flat as the zone allows: far to the right, just above its lower edge.
  Tap(ScreenOfWorld(0.5f, -0.62f));
  ASSERT_TRUE(controller->VolleyInPlay());
  std::map<const engine::GameObject*, engine::Vector2> lastDirection;
  int turns = 0;
  ASSERT_TRUE(RunUntil(
      [&] {
        for (const auto& ball : TouchScript::balls) {
          Ball* b = BallOf(ball);
          if (b->readyToDel) continue;
          const engine::Vector2 v = Body(ball)->velocity();
          const float speed = v.Magnitude();
          EXPECT_NEAR(speed, b->FlightSpeed(), 1e-3f * b->FlightSpeed());
          EXPECT_GE(std::abs(v.y) / speed, Ball::kMinSteepness - 1e-5f) << "(" << v.x << ", " << v.y << ")";
          const engine::Vector2 d = v / speed;
          auto [it, added] = lastDirection.emplace(ball.get(), d);
          if (!added && (it->second - d).Magnitude() > 0.05f) ++turns;
          it->second = d;
        }
        return !controller->VolleyInPlay();
      },
      40));
  EXPECT_GT(turns, 20) << "the balls bounced";
  int healthAfter = 0;
  for (const auto& block : game->Blocks()->Values()) healthAfter += HealthOf(block);
  EXPECT_LT(healthAfter, healthBefore) << "the balls hit blocks";
}
