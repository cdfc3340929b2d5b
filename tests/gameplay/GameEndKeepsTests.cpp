// What the end of a game keeps in the player's record: stars and records only from wins, each
// level counted once as it opens, an endless mode's best however its game ends, and the ball
// of an extra-ball item once per level.
#include "online/CategoryValue.h"
#include "platform/ui/Image.h"
#include "tests/gameplay/PlayFieldFixture.h"

namespace {
// A tough block in the last row above the bottom edge, right above the launcher: the volley
// scores on it, and the turn's advance loses the level.
const std::string kScoredLoss = std::string(14, '\n') + ";;;;;s99";
// A block and an extra-ball item, both out of the way of a volley fired up.
const char* const kBlockAndItem = "s40;;;;;;;;;;s40\n;;;;;;;;;b";
}  // namespace

class PlayFieldGameEndKeepsTest : public PlayFieldTest {
 protected:
  int Leaderboard(std::string_view category) {
    return CategoryValue(Settings::GetProgress(), category, "mainGames");
  }
  const engine::Sprite* ButtonPicture(int level) {
    engine::Button* button = ButtonCreator::GetLevelButton(level);
    return button ? button->gameObject()->GetComponent<engine::Image>()->sprite.get() : nullptr;
  }
  engine::GameObjectPtr Item(const Game& game, const char* tag) {
    for (const auto& item : *game.Items())
      if (item->CompareTag(tag)) return item;
    ADD_FAILURE() << "no " << tag;
    return nullptr;
  }
  // A volley of one that has left the launcher, for contacts made by hand.
  Ball* LaunchedBall() {
    const size_t before = volley.size();
    FireUp();
    EXPECT_TRUE(RunUntil([&] { return volley.size() > before; }, 1));
    return BallOf(volley.back().ball);
  }
};

TEST_F(PlayFieldGameEndKeepsTest, ALostAttemptChangesNoStarNoRecordAndNoLeaderboardValue) {
  WinLevel(1);
  ASSERT_EQ(Settings::GetStars(), 3);
  const int levels = Settings::GetOpenedMainGames();
  const auto picture = ButtonPicture(2);

  SetBalls(3);
  auto second = StartLevel(2, kScoredLoss);
  FireUp();
  ASSERT_TRUE(RunUntil([&] { return !controller->Playing(); }, 20));
  ASSERT_EQ(Status(), "level is failed");
  ASSERT_GT(TouchScript::record, 0) << "the lost attempt scored";

  EXPECT_EQ(second->Record(), 0);
  EXPECT_EQ(second->Stars(), 0);
  EXPECT_FALSE(second->Finished());
  EXPECT_EQ(Settings::GetStars(), 3);
  EXPECT_EQ(ButtonPicture(2), picture) << "the level's button shows no star for a loss";
  EXPECT_EQ(Leaderboard("stars"), 3);
  EXPECT_EQ(Leaderboard("mainGames"), levels);
  ReloadProgress();
  EXPECT_EQ(Settings::GetMainGame(2)->Record(), 0) << "nor is one stored";
  EXPECT_EQ(Settings::GetProgress().stars, 3);
}

TEST_F(PlayFieldGameEndKeepsTest, TheOpenedLevelsCountCountsEachLevelOnceWhenItOpens) {
  struct Step {
    const char* what;
    std::function<void()> play;
    int opened;
  };
  const Step steps[] = {
      {"level 1 won: level 2 opens", [&] { WinLevel(1); }, 2},
      {"level 1 won again", [&] { WinLevel(1); }, 2},
      {"a Classic game won", [&] { StartMode(GameTypes::Classic); controller->CancelGame(true); }, 2},
      {"a Classic game lost", [&] { StartMode(GameTypes::Classic); controller->CancelGame(false); }, 2},
      {"a Survive game ended", [&] { StartMode(GameTypes::Survive); controller->CancelGame(true); }, 2},
      {"level 2 lost", [&] { StartLevel(2, kScoredLoss); controller->CancelGame(false); }, 2},
      {"level 2 won: level 3 opens", [&] { WinLevel(2); }, 3},
  };
  ASSERT_EQ(Settings::GetOpenedMainGames(), 1);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.play();
    Frames(1);
    EXPECT_EQ(Settings::GetOpenedMainGames(), s.opened);
    EXPECT_EQ(Leaderboard("mainGames"), s.opened);
  }
}

TEST_F(PlayFieldGameEndKeepsTest, AnEndlessModeKeepsItsBestHoweverItsGameEnds) {
  struct Case {
    const char* what;
    GameTypes mode;
    bool finished;  // how CancelGame hears of the end
    int score, best;
    const char* category;
  };
  const Case cases[] = {
      {"Classic lost at the bottom edge", GameTypes::Classic, false, 2780, 2780, "clasic"},
      {"Classic lost lower", GameTypes::Classic, false, 900, 2780, "clasic"},
      {"Classic won by clearing", GameTypes::Classic, true, 3000, 3000, "clasic"},
      {"Classic lost higher", GameTypes::Classic, false, 5000, 5000, "clasic"},
      {"Survive ended at the launcher", GameTypes::Survive, true, 700, 700, "survive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartMode(c.mode);
    TouchScript::record = c.score;
    controller->CancelGame(c.finished);
    ASSERT_NE(Settings::GetExGame(c.mode), nullptr);
    EXPECT_EQ(Settings::GetExGame(c.mode)->Record(), c.best);
    EXPECT_EQ(Leaderboard(c.category), c.best);
  }
  ReloadProgress();
  EXPECT_EQ(Settings::GetExGame(GameTypes::Classic)->Record(), 5000) << "kept in the store";
  EXPECT_EQ(Settings::GetExGame(GameTypes::Survive)->Record(), 700);
}

TEST_F(PlayFieldGameEndKeepsTest, EveryBallOfAVolleyFiredStraightUpRises) {
  constexpr int kBalls = 20;
  SetBalls(kBalls);
  auto game = StartLevel(1, "s50");
  FireUp();
  std::map<int, float> highest;
  ASSERT_TRUE(RunUntil([&] {
    for (const auto& ball : TouchScript::balls) {
      float& h = highest[ball->GetInstanceID()];
      h = std::max(h, ball->localPosition.y);
    }
    return !controller->VolleyInPlay();
  }, 30));
  ASSERT_EQ(volley.size(), static_cast<size_t>(kBalls));
  int rose = 0;
  for (const auto& [id, h] : highest) rose += h > 0;
  EXPECT_EQ(rose, kBalls) << "balls launched after the first landing left the launcher too";
  EXPECT_TRUE(controller->Playing());
}

TEST_F(PlayFieldGameEndKeepsTest, AnExtraBallItemGivesItsBallOncePerLevelHoweverManyAttempts) {
  struct Attempt {
    bool takesItem, wins;
    int ballsAfter;
  };
  struct Case {
    const char* what;
    std::vector<Attempt> attempts;
  };
  const Case cases[] = {
      {"a scoring loss without the item, then a win with it", {{false, false, 3}, {true, true, 4}}},
      {"a loss with the item, then a win with it", {{true, false, 3}, {true, true, 4}}},
      {"two losses with it", {{true, false, 3}, {true, false, 3}}},
      {"a win with it, then a replay with it", {{true, true, 4}, {true, true, 4}}},
  };
  int level = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetBalls(3);
    for (const Attempt& a : c.attempts) {
      volley.clear();
      auto game = StartLevel(level, kBlockAndItem);
      Ball* ball = LaunchedBall();
      ball->OnContact(BlocksOf(*game).front());  // points for this attempt
      if (a.takesItem) ball->OnContact(Item(*game, "AddBall"));
      if (a.takesItem && game->Record() == 0) {
        EXPECT_EQ(Settings::GetBallCount(), 4) << "the ball counts at once";
      }
      TouchScript::balls.clear();
      if (a.wins) {
        for (const auto& block : game->Blocks()->Values()) engine::Destroy(block);
        game->Blocks()->Clear();
      }
      controller->CancelGame(a.wins);
      EXPECT_EQ(Settings::GetBallCount(), a.ballsAfter);
    }
    ++level;
  }
}

TEST_F(PlayFieldGameEndKeepsTest, ContinuousFireStopsWhereverThePressEnds) {
  struct Case {
    const char* what;
    bool touch;
    float liftHeight;  // world units: above the aim zone, below it, inside it
  };
  const Case cases[] = {
      {"finger lifted above the zone", true, 0.9f},
      {"finger lifted below the zone", true, -0.9f},
      {"finger lifted inside", true, 0.3f},
      {"mouse released above the zone", false, 0.9f},
      {"mouse released below the zone", false, -0.9f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shots.clear();
    auto game = StartMode(GameTypes::Survive);
    const engine::Vector2 press = ScreenOfWorld(0.1f, 0.4f), lift = ScreenOfWorld(0.1f, c.liftHeight);
    if (c.touch) {
      engine.Input().TouchDown(0, press);
      Frames(1);
      engine.Input().TouchMove(0, lift);
      Frames(1);
      engine.Input().TouchUp(0, lift);
    } else {
      engine.Input().PointerMove(press);
      engine.Input().PointerButton(0, true);
      Frames(1);
      engine.Input().PointerMove(lift);
      Frames(1);
      engine.Input().PointerButton(0, false);
    }
    Frames(1);
    const size_t fired = shots.size();
    EXPECT_GE(fired, 1u);
    Seconds(3);
    EXPECT_EQ(shots.size(), fired) << "no shot after the release";
    controller->CancelGame(true);
    ExpectNothingLeft(*game);
  }
}
