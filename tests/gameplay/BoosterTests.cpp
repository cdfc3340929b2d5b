// The bar over the field: the three boosters between volleys, the recall of a volley in play,
// and the speed-up of a volley that goes on and on.
#include <map>

#include "platform/render/TextMesh.h"
#include "tests/gameplay/PlayFieldFixture.h"

// Plays levels through taps on the bar and the field, then compares block healths, saved counts,
// volley size and the game clock with what each control promises. A test sets its ball and booster
// counts before it starts a level, because both live in the saved progress and not in the game.
// The fixture's volley list gathers every ball launched and keeps growing from turn to turn, so
// sizes are running totals unless a test clears it. Holding a ball keeps a volley open; letting it
// go closes it.
class PlayFieldBoosterTest : public PlayFieldTest {
 protected:
  struct Booster {
    const char* type;     // as the controller names it
    const char* control;  // its button on the bar
    // A pointer to member, so one table row serves for setting, reading and checking the saved
    // count of its booster.
    int SavedProgress::*count;
  };
  // Tests pick rows by index: 0 damage, 1 balls, 2 delete. Reordering the table changes what they
  // test.
  static constexpr Booster kBoosters[] = {
      {"damage", "GameArea/HUD/DamageBooster", &SavedProgress::damageAllBooster},
      {"balls", "GameArea/HUD/BallsBooster", &SavedProgress::addBallsBooster},
      {"delete", "GameArea/HUD/DeleteBooster", &SavedProgress::deleteLineBooster},
  };
  // Returns a reference into the saved progress, so assigning to it stocks the booster and a later
  // call reads what is left.
  static int& Count(const Booster& b) { return Settings::GetProgress().*b.count; }
  engine::Button* ButtonOf(const Booster& b) { return Named(b.control)->GetComponent<engine::Button>(); }

  // Three rows: 0, 2 and 4, the lowest one of three blocks; none in column 5.
  static constexpr const char* kBoard =
      "s30;s3;;;;;;;;s12\n"
      "\n"
      ";;s8;;;;;;s9\n"
      "\n"
      ";s9;;;s9;;;;s9";
  // Healths come top row first and left to right, so kBoard gives 30, 3, 12, then 8, 9, then 9, 9,
  // 9. Destroyed blocks drop out of the list instead of showing as 0.
  std::vector<int> Healths(const Game& game) {
    std::vector<int> out;
    for (const auto& block : BlocksOf(game)) out.push_back(HealthOf(block));
    return out;
  }
  // Plays one turn with a volley fired straight up; the volley touches no block.
  void PlayATurn() {
    // A failed ASSERT in here ends only this helper; the calling test runs on.
    FireUp();
    ASSERT_TRUE(controller->VolleyInPlay());
    ASSERT_TRUE(RunUntil([&] { return !controller->VolleyInPlay(); }, 15));
    Frames(1);
  }
  // Keeps a ball where it is, so that its volley lasts as long as the test wants.
  static void Hold(const engine::GameObjectPtr& ball) {
    // A kinematic body ignores forces, so with its velocity at zero nothing moves the ball until
    // its position is set by hand.
    Body(ball)->bodyType = engine::RigidbodyType2D::Kinematic;
    Body(ball)->SetVelocity({0, 0});
  }
  // Sends a held ball off past the side limit: it leaves the volley at once.
  static void LetGo(const engine::GameObjectPtr& ball) { ball->localPosition = {4.5f, 0, 0}; }
};

TEST_F(PlayFieldBoosterTest, TheDamageBoosterTakesFiveFromEveryBlockAtMultiplierOne) {
  SetBalls(1);
  Count(kBoosters[0]) = 1;
  auto game = StartLevel(1, kBoard);
  PlayATurn();  // the turn's end sets the volley's multiplier to 0
  ASSERT_EQ(TouchScript::collisions, 0);
  ASSERT_EQ(Healths(*game), (std::vector<int>{30, 3, 12, 8, 9, 9, 9, 9}));
  ASSERT_TRUE(ButtonOf(kBoosters[0])->interactable);
  const int before = TouchScript::record;

  TapControl(kBoosters[0].control);
  // 30, 12, 8 and the four 9s each lose 5; 3 is less than 5, so that block is gone and seven
  // remain.
  EXPECT_EQ(Healths(*game), (std::vector<int>{25, 7, 3, 4, 4, 4, 4})) << "the block of 3 is destroyed";
  // The block of 3 still pays for the full 5, giving 8 x 5 x 10 = 400. With the volley's
  // multiplier of 0 it would have been nothing.
  EXPECT_EQ(TouchScript::record - before, 8 * 5 * 10);
  EXPECT_EQ(Count(kBoosters[0]), 0);
  EXPECT_FALSE(ButtonOf(kBoosters[0])->interactable) << "none left: greyed";
  EXPECT_TRUE(controller->Playing());
}

TEST_F(PlayFieldBoosterTest, TheBallsBoosterAddsFiveBallsToTheNextVolleyOnly) {
  SetBalls(2);
  Count(kBoosters[1]) = 1;
  auto game = StartLevel(1, kBoard);
  auto* label = Named("GameArea/Ball/Count")->GetComponent<engine::TextMesh>();
  TapControl(kBoosters[1].control);
  // The player's 2 balls plus 5 from the booster.
  EXPECT_EQ(controller->VolleySize(), 7);
  EXPECT_EQ(label->text, "x7");
  EXPECT_EQ(Settings::GetBallCount(), 2) << "the player's own count stays";
  EXPECT_EQ(Count(kBoosters[1]), 0);

  PlayATurn();
  EXPECT_EQ(volley.size(), 7u);
  EXPECT_EQ(controller->VolleySize(), 2);
  EXPECT_EQ(label->text, "x2");
  PlayATurn();
  // The list still holds the 7 balls of the first turn, so 7 + 2 = 9.
  EXPECT_EQ(volley.size(), 9u) << "the next volley is the player's two";
}

TEST_F(PlayFieldBoosterTest, TheDeleteBoosterBreaksTheLowestRow) {
  Count(kBoosters[2]) = 1;
  auto game = StartLevel(1, kBoard);
  // Taken before the tap, since the broken blocks can't be found on the board afterwards. Indexes
  // 5 to 7 are the three blocks of row 4.
  const std::vector<engine::GameObjectPtr> blocks = BlocksOf(*game);
  ASSERT_EQ(blocks.size(), 8u);
  TapControl(kBoosters[2].control);
  Frames(1);
  EXPECT_EQ(Healths(*game), (std::vector<int>{30, 3, 12, 8, 9}));
  for (size_t i = 5; i < 8; ++i) EXPECT_FALSE(engine::Exists(blocks[i])) << "block " << i << " of the lowest row";
  EXPECT_EQ(Count(kBoosters[2]), 0);
  EXPECT_TRUE(controller->Playing());
}

TEST_F(PlayFieldBoosterTest, AnEmptyBoosterDoesNothingAndIsGreyed) {
  SetBalls(1);
  auto game = StartLevel(1, kBoard);
  Frames(1);
  const std::vector<int> healths = Healths(*game);
  for (const Booster& b : kBoosters) {
    SCOPED_TRACE(b.type);
    ASSERT_EQ(Count(b), 0);
    EXPECT_TRUE(Named(b.control)->activeInHierarchy());
    EXPECT_FALSE(ButtonOf(b)->interactable);
    TapControl(b.control);
    // Asks the controller directly as well, so the refusal doesn't rest on the greyed button
    // alone.
    EXPECT_FALSE(controller->UseBooster(b.type));
    EXPECT_EQ(Healths(*game), healths);
    EXPECT_EQ(controller->VolleySize(), 1);
    EXPECT_EQ(TouchScript::record, 0);
    EXPECT_EQ(Count(b), 0);
    EXPECT_FALSE(controller->VolleyInPlay()) << "a tap on the bar is no aim";
  }
}

TEST_F(PlayFieldBoosterTest, BoostersWaitWhileAVolleyIsInPlay) {
  SetBalls(2);
  for (const Booster& b : kBoosters) Count(b) = 1;
  auto game = StartLevel(1, kBoard);
  const std::vector<int> healths = Healths(*game);
  FireUp();
  for (int moment = 0; moment < 2; ++moment) {
    SCOPED_TRACE(moment == 0 ? "while the volley leaves the launcher" : "while its balls fly");
    // The waits add up: the second look comes about 0.7 s after the shot, once both balls are out.
    Seconds(moment == 0 ? 0.1f : 0.6f);
    ASSERT_TRUE(controller->VolleyInPlay());
    for (const Booster& b : kBoosters) {
      SCOPED_TRACE(b.type);
      EXPECT_FALSE(Named(b.control)->activeSelf()) << "the bar shows the recall instead";
      EXPECT_FALSE(controller->UseBooster(b.type));
      EXPECT_EQ(Count(b), 1);
    }
    EXPECT_EQ(Healths(*game), healths);
    EXPECT_EQ(controller->VolleySize(), 2);
  }
  ASSERT_TRUE(RunUntil([&] { return !controller->VolleyInPlay(); }, 15));
  Frames(1);
  // A balls booster accepted during the volley would have made this larger than 2.
  EXPECT_EQ(volley.size(), 2u);
  for (const Booster& b : kBoosters) {
    EXPECT_TRUE(Named(b.control)->activeSelf()) << b.type;
    EXPECT_TRUE(ButtonOf(b)->interactable) << b.type;
  }
}

TEST_F(PlayFieldBoosterTest, BoosterCountsAreSavedAsTheyAreUsed) {
  for (const Booster& b : kBoosters) Count(b) = 2;
  auto game = StartLevel(1, kBoard);
  // The board outlasts all three: damage leaves 25, 7, 3, 4 and three 4s, then delete takes the
  // lowest row, so 25, 7, 3, 4 remain and the level goes on.
  for (const Booster& b : kBoosters) TapControl(b.control);
  for (const Booster& b : kBoosters) ASSERT_EQ(Count(b), 1) << b.type;
  ReloadProgress();
  for (const Booster& b : kBoosters) EXPECT_EQ(Count(b), 1) << b.type;
}

TEST_F(PlayFieldBoosterTest, TheRecallBringsEveryBallHomeAndTheTurnEndsOnce) {
  SetBalls(5);
  auto game = StartLevel(1, kBoard);
  const float row0 = BlocksOf(*game).front()->localPosition.y;
  FireUp();
  // Stops with 2 of the 5 balls launched, so the recall has to cancel the 3 still waiting as well
  // as fetch those in flight.
  ASSERT_TRUE(RunUntil([&] { return volley.size() == 2; }, 1));
  Frames(5);
  ASSERT_TRUE(Named("GameArea/HUD/Recall")->activeInHierarchy()) << "shown during the volley";
  TapControl("GameArea/HUD/Recall");

  std::map<const engine::GameObject*, engine::Vector3> lastSeen;
  ASSERT_TRUE(RunUntil(
      [&] {
        // Overwritten while a ball is in the volley, so what stays is its last position before it
        // was removed.
        for (const auto& ball : TouchScript::balls) lastSeen[ball.get()] = ball->localPosition;
        return !controller->VolleyInPlay();
      },
      5));
  EXPECT_EQ(volley.size(), 2u) << "no ball left the launcher after the recall";
  const engine::Vector3 launcher = TouchScript::startBall->localPosition;
  EXPECT_EQ(launcher, (engine::Vector3{0, -3.9f, 0})) << "no ball landed: the launcher stays";
  EXPECT_TRUE(TouchScript::startBall->activeSelf());
  for (const Launch& l : volley) {
    EXPECT_FALSE(engine::Exists(l.ball));
    EXPECT_LT((lastSeen[l.ball.get()] - launcher).Magnitude(), 0.05f) << "it came home before it went";
  }
  EXPECT_NEAR(BlocksOf(*game).front()->localPosition.y, row0 + kRowStep, 1e-5);
  Seconds(2);
  // A turn ended twice would have moved the rows by two steps.
  EXPECT_NEAR(BlocksOf(*game).front()->localPosition.y, row0 + kRowStep, 1e-5) << "the turn ended once";
  EXPECT_EQ(volley.size(), 2u);
  EXPECT_EQ(Running(), 0);
  // The next turn is an ordinary one.
  FireUp();
  EXPECT_TRUE(controller->VolleyInPlay());
  // 2 earlier launches plus a full volley of 5: the recall doesn't shorten the next one.
  ASSERT_TRUE(RunUntil([&] { return volley.size() == 7; }, 2));
}

TEST_F(PlayFieldBoosterTest, GameTimeRunsFasterTheLongerAVolleyLasts) {
  struct Case {
    const char* end;
    bool winsTheGame;
  };
  SetBalls(1);
  for (const Case& c : {Case{"the turn ends", false}, Case{"the game ends", true}}) {
    SCOPED_TRACE(c.end);
    // Without this, volley[0] in the second case would be the ball of the first.
    volley.clear();
    auto game = StartLevel(1, "s50");
    auto* speed = Named("GameArea/HUD/Speed")->GetComponent<engine::Text>();
    Click(ScreenOfWorld(0, 0.3f));
    ASSERT_TRUE(controller->VolleyInPlay());
    int frames = 0;  // of real time since the release
    // Takes a moment counted from the release, not a duration: until(7.9f) after until(0.2f) runs
    // only the 7.7 s between. Adding 0.5 rounds to the nearest frame, so an inexact division can't
    // lose one.
    auto until = [&](float seconds) {
      for (; frames < static_cast<int>(seconds / kFrame + 0.5f); ++frames) Frames(1);
    };
    until(0.2f);
    ASSERT_EQ(volley.size(), 1u);
    Hold(volley[0].ball);
    until(7.9f);
    EXPECT_EQ(engine::Time::timeScale(), 1);
    EXPECT_FALSE(speed->gameObject()->activeSelf());
    until(8.1f);
    EXPECT_EQ(engine::Time::timeScale(), 2);
    EXPECT_TRUE(speed->gameObject()->activeInHierarchy());
    EXPECT_EQ(speed->text, "x2");
    until(15.9f);
    // Game time has run double since about 8 s, so some 23 s of it have passed by now. The scale
    // still being 2 shows that the steps count real seconds.
    EXPECT_EQ(engine::Time::timeScale(), 2);
    until(16.1f);
    EXPECT_EQ(engine::Time::timeScale(), 3);
    EXPECT_EQ(speed->text, "x3");

    // The only block has 50 health, so this empties the board while the ball is still held.
    if (c.winsTheGame) game->Blocks()->Values().front()->SendMessage("TakeDamage", 50);
    LetGo(volley[0].ball);
    ASSERT_TRUE(RunUntil([&] { return !controller->VolleyInPlay(); }, 2));
    Frames(1);
    EXPECT_EQ(engine::Time::timeScale(), 1);
    EXPECT_FALSE(speed->gameObject()->activeSelf());
    EXPECT_EQ(controller->Playing(), !c.winsTheGame);
    if (c.winsTheGame) {
      EXPECT_EQ(Status(), "level is passed");
      ExpectNothingLeft(*game);
    } else {
      // The next volley starts at the ordinary pace.
      Click(ScreenOfWorld(0, 0.3f));
      Seconds(1);
      EXPECT_EQ(engine::Time::timeScale(), 1);
      // Only the unfinished game needs cancelling; the won one has already ended by itself.
      controller->CancelGame(false);
      ExpectNothingLeft(*game);
    }
  }
}
