// The endless modes: Classic's random rows, Survive's spawns, creeping blocks and continuous
// fire, and how each of them ends.
#include <map>

#include "board/BlockGenerator.h"
#include "gameplay/MoveBlock.h"
#include "platform/ui/Image.h"
#include "tests/gameplay/PlayFieldFixture.h"

class PlayFieldEndlessTest : public PlayFieldTest {
 protected:
  // Rows and columns of a Classic block, from its place under the controller's object: the
  // grid starts at the screen's left edge, 0.51 a cell plus a gap of 0.0015.
  struct Cell {
    float row, column;
  };
  Cell CellOf(const engine::GameObjectPtr& block) const {
    const float left = -camera->ScreenToWorldPoint({1080, 0, 0}).x / area->localScale.x;
    const float gap = 0.0015f, pitch = 0.51f + gap;
    return {(3.7f - gap - block->localPosition.y) / 0.51f, (block->localPosition.x - left + gap / 2) / pitch - 0.5f};
  }
  // Waits for the next survival shot and lets it touch `other`.
  void ShotHits(const engine::GameObjectPtr& other) {
    const size_t before = shots.size();
    ASSERT_TRUE(RunUntil([&] { return shots.size() > before; }, 2)) << "no shot";
    BallOf(shots.back().ball)->OnContact(other);
  }
  void HoldPointer(engine::Vector2 at) {
    engine.Input().PointerMove(at);
    engine.Input().PointerButton(0, true);
    Frames(1);
  }
  void ReleasePointer() {
    engine.Input().PointerButton(0, false);
    Frames(1);
  }
  // Puts a creeping block right beside the launcher, on its way in.
  void MoveNextToTheLauncher(const engine::GameObjectPtr& block) {
    const engine::Vector3 at = block->Position();
    block->SetPosition(at * (0.03f / engine::Vector2{at.x, at.y}.Magnitude()));
  }
  // A point of the aim zone whose direction from the centre passes far from every block, so
  // that shots fired there touch nothing but a wall.
  engine::Vector2 ClearOfBlocks(const Game& game) const {
    const engine::Vector2 candidates[] = {{0, 0.7f}, {0.5f, 0.5f}, {-0.5f, 0.5f}, {0.5f, -0.4f}, {-0.5f, -0.4f}, {0, -0.5f}};
    engine::Vector2 best = candidates[0];
    float widest = -1;
    for (engine::Vector2 c : candidates) {
      float nearest = 4;
      for (const auto& block : game.Blocks()->Values()) {
        const engine::Vector3 p = block->Position();
        const float cos = (c.x * p.x + c.y * p.y) / (c.Magnitude() * engine::Vector2{p.x, p.y}.Magnitude());
        nearest = std::min(nearest, std::acos(std::clamp(cos, -1.0f, 1.0f)));
      }
      if (nearest > widest) widest = nearest, best = c;
    }
    EXPECT_GT(widest, 0.3f);
    return ScreenOfWorld(best.x, best.y);
  }
  bool StarsDim() const {
    for (engine::Image* star : controller->stars)
      if (star->color != TouchScript::kStarDim) return false;
    return controller->stars.size() == 3;
  }
};

TEST_F(PlayFieldEndlessTest, AClassicGameStartsWithOneRandomRowInsideTheWalls) {
  // The extremes start outside the possible ranges, so the first game replaces them.
  int fewest = 99, most = 0, weakest = 99, strongest = 0, inLastColumn = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    // The seed is set before the start, because the row is drawn while the game starts. Each seed
    // therefore gives the same row on every run.
    engine::Random::InitState(seed);
    auto game = StartMode(GameTypes::Classic);
    const int n = game->Blocks()->Count();
    EXPECT_GE(n, 2);
    EXPECT_LE(n, 7);
    fewest = std::min(fewest, n);
    most = std::max(most, n);
    std::set<int> columns;
    for (const auto& block : game->Blocks()->Values()) {
      EXPECT_EQ(block->Parent(), controller->gameObject()) << "generated blocks hang under the controller";
      EXPECT_TRUE(block->CompareTag("Block"));
      const Cell cell = CellOf(block);
      EXPECT_NEAR(cell.row, 0, 1e-4);
      // The nearest whole column is taken first and the distance to it checked after, so a block
      // between two columns fails instead of being rounded into place.
      const int column = static_cast<int>(std::lround(cell.column));
      EXPECT_NEAR(cell.column, column, 1e-3);
      EXPECT_GE(column, 0);
      EXPECT_LE(column, 11);
      // Inserting into the set reports false for a column already taken, which would mean two
      // blocks in one cell.
      EXPECT_TRUE(columns.insert(column).second) << "column " << column << " twice";
      if (column == 11) ++inLastColumn;
      ExpectInsideTheWalls(block);
      const int health = HealthOf(block);
      EXPECT_GE(health, 1);
      EXPECT_LE(health, 29);
      weakest = std::min(weakest, health);
      strongest = std::max(strongest, health);
    }
    // The board has to be empty before the next seed, or old blocks would be counted with the new
    // row.
    controller->CancelGame(false);
    ExpectNothingLeft(*game);
  }
  // Forty rows reach both ends of each range.
  EXPECT_EQ(fewest, 2);
  EXPECT_EQ(most, 7);
  EXPECT_EQ(weakest, 1);
  EXPECT_EQ(strongest, 29);
  EXPECT_GT(inLastColumn, 0) << "column 11 was never drawn, so its place went untested";
}

TEST_F(PlayFieldEndlessTest, AfterEveryClassicTurnTheBoardAdvancesAndThenANewRowComes) {
  SetBalls(1);
  auto game = StartMode(GameTypes::Classic);
  for (int turn = 1; turn <= 3; ++turn) {
    SCOPED_TRACE(testing::Message() << "turn " << turn);
    std::map<int, float> before;
    for (const auto& block : game->Blocks()->Values()) before[block->GetInstanceID()] = block->localPosition.y;
    std::map<int, engine::GameObjectPtr> objects;
    for (const auto& block : game->Blocks()->Values()) objects[block->GetInstanceID()] = block;
    FireUp();
    ASSERT_TRUE(RunUntil([&] { return !controller->VolleyInPlay(); }, 15));
    ASSERT_TRUE(controller->Playing());

    int fresh = 0;
    for (const auto& block : game->Blocks()->Values()) {
      auto old = before.find(block->GetInstanceID());
      if (old == before.end()) {
        ++fresh;
        EXPECT_NEAR(CellOf(block).row, 0, 1e-4) << "a new row comes at the top";
      } else {
        EXPECT_NEAR(block->localPosition.y, old->second + kRowStep, 1e-4) << "one row lower";
      }
    }
    EXPECT_GE(fresh, 2);
    EXPECT_LE(fresh, 7);
    // What left the map was destroyed by the volley, not lost.
    for (const auto& [id, block] : objects) {
      if (!game->Blocks()->Contains(id)) {
        EXPECT_FALSE(engine::Exists(block));
      }
    }
  }
}

TEST_F(PlayFieldEndlessTest, AClassicVolleyThatLeavesNoBlockWinsBeforeAnotherRowIsMade) {
  SetBalls(1);
  auto game = StartMode(GameTypes::Classic);
  FireUp();
  ASSERT_TRUE(RunUntil([&] { return volley.size() == 1; }, 1));
  for (const auto& block : game->Blocks()->Values()) block->SendMessage("TakeDamage", HealthOf(block));
  ASSERT_TRUE(game->Blocks()->Empty());
  ASSERT_TRUE(RunUntil([&] { return !controller->Playing(); }, 15));
  EXPECT_EQ(Status(), "Game over") << "blocks destroyed by hand scored nothing";
  EXPECT_TRUE(game->Finished());
  EXPECT_EQ(Settings::GetExGame(GameTypes::Classic), game);
  ExpectNothingLeft(*game);  // no row was made after the last block went
}

TEST_F(PlayFieldEndlessTest, SurviveSpawnsOneToThreeBlocksOnTheCircleAtTheStartAndEveryFiveSeconds) {
  std::map<int, engine::GameObjectPtr> seen;
  std::vector<std::pair<double, int>> spawns;  // when, how many
  auto note = [&] {
    int fresh = 0;
    for (const auto& block : controller->CurrentGame()->Blocks()->Values()) {
      if (!seen.emplace(block->GetInstanceID(), block).second) continue;
      ++fresh;
      // Placed by a point of the circle, plus half its template's size (the scene draws survival
      // blocks larger than their template).
      const engine::Vector3 point = block->localPosition - block->localScale / (2 * controller->surviveBlockScale);
      EXPECT_NEAR(engine::Vector2(point.x, point.y).Magnitude(), 5, 1e-2);
      EXPECT_EQ(block->Parent(), controller->gameObject());
      EXPECT_NE(block->GetComponent<MoveBlock>(), nullptr);
      EXPECT_GE(HealthOf(block), 1);
      EXPECT_LE(HealthOf(block), 14);
    }
    if (fresh > 0) spawns.push_back({engine::Time::preciseTime(), fresh});
  };
  for (uint32_t seed : {3u, 11u, 19u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    engine::Random::InitState(seed);
    spawns.clear();
    const double started = engine::Time::preciseTime();
    auto game = StartMode(GameTypes::Survive);
    note();
    for (int i = 0; i < static_cast<int>(10.5f / kFrame); ++i) {
      Frames(1);
      note();
    }
    ASSERT_TRUE(controller->Playing());
    ASSERT_EQ(spawns.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      // The first spawn is made by the start itself, before its first frame.
      EXPECT_NEAR(spawns[i].first - started, i == 0 ? kFrame : 5.0 * i, 1e-4) << "spawn " << i;
      EXPECT_GE(spawns[i].second, 1);
      EXPECT_LE(spawns[i].second, 3);
    }
    controller->CancelGame(true);
    ExpectNothingLeft(*game);
  }
}

// Looks at the first spawn of forty seeded games and asks that both ends of each range turn up, so
// a range cut short by one would be noticed.
TEST_F(PlayFieldEndlessTest, SurvivalSpawnsDrawTheirWholeRanges) {
  int fewest = 99, most = 0, weakest = 99, strongest = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    engine::Random::InitState(seed);
    auto game = StartMode(GameTypes::Survive);
    const int n = game->Blocks()->Count();
    fewest = std::min(fewest, n);
    most = std::max(most, n);
    for (const auto& block : game->Blocks()->Values()) {
      weakest = std::min(weakest, HealthOf(block));
      strongest = std::max(strongest, HealthOf(block));
    }
    controller->CancelGame(true);
    ExpectNothingLeft(*game);
  }
  EXPECT_EQ(fewest, 1);
  EXPECT_EQ(most, 3);
  EXPECT_EQ(weakest, 1);
  EXPECT_EQ(strongest, 14);
}

TEST_F(PlayFieldEndlessTest, SurvivalBlocksCreepStraightAtTheLauncher) {
  auto game = StartMode(GameTypes::Survive);
  // The direction check below takes the origin as the target, which holds only with the launcher
  // there.
  ASSERT_EQ(TouchScript::startBall->Position(), (engine::Vector3{0, 0, 0})) << "the launcher stands at the centre";
  std::map<engine::GameObject*, engine::Vector3> from;
  for (const auto& block : game->Blocks()->Values()) from[block.get()] = block->Position();
  ASSERT_FALSE(from.empty());
  Seconds(2);
  for (const auto& [block, start] : from) {
    const engine::Vector3 moved = block->Position() - start;
    EXPECT_NEAR(moved.Magnitude(), 2 * 0.05f, 1e-4) << "0.05 world units a second";
    // Straight at the origin: the move and the way to the origin point the same way.
    const engine::Vector3 towards = (engine::Vector3{} - start).Normalized();
    // Both vectors have length 1, so the length of their difference is 0 when they point the same
    // way and grows with the angle between them.
    EXPECT_NEAR((moved / moved.Magnitude() - towards).Magnitude(), 0, 1e-3);
  }
}

// A held touch fires once a second and a held pointer every quarter second, the first shot coming
// with the press. Held for 2.5 s, a touch gives shots at 0, 1 and 2 s; held for 0.6 s, a pointer
// gives them at 0, 0.25 and 0.5 s.
TEST_F(PlayFieldEndlessTest, ContinuousFireShootsWhileThePressLasts) {
  struct Case {
    const char* input;
    bool touch;
    float hold;
    std::vector<double> times;
  };
  const Case cases[] = {
      {"touch", true, 2.5f, {0, 1, 2}},
      {"pointer", false, 0.6f, {0, 0.25, 0.5}},
  };
  const engine::Vector2 at = ScreenOfWorld(0.1f, 0.5f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    shots.clear();
    auto game = StartMode(GameTypes::Survive);
    if (c.touch) {
      engine.Input().TouchDown(0, at);
      Frames(1);
    } else {
      HoldPointer(at);
    }
    // The frame that delivered the press has already run, and its shot was noted at this same
    // time, so the first shot counts as 0.
    const double pressed = engine::Time::preciseTime();
    Seconds(c.hold);
    if (c.touch) {
      engine.Input().TouchUp(0, at);
      Frames(1);
    } else {
      ReleasePointer();
    }
    // The wait after the release would show any shot fired too late, and gives the last ones time
    // to hit something.
    Seconds(2);
    const std::vector<double> times = TimesAfter(shots, pressed);
    ASSERT_EQ(times.size(), c.times.size());
    for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], c.times[i], 1e-4) << "shot " << i + 1;
    // Each ends at the first thing it touches.
    for (const Launch& shot : shots) EXPECT_FALSE(engine::Exists(shot.ball));
    EXPECT_TRUE(TouchScript::balls.empty()) << "survival shots are no volley";
    EXPECT_TRUE(TouchScript::startBall->activeSelf());
    EXPECT_EQ(TouchScript::startBall->Position(), (engine::Vector3{0, 0, 0}));
    EXPECT_EQ(Running(), 1) << "only the spawner runs";
    controller->CancelGame(true);
    ExpectNothingLeft(*game);
  }
}

TEST_F(PlayFieldEndlessTest, SurvivalShotsFlyFromTheCentreTowardsThePress) {
  auto game = StartMode(GameTypes::Survive);
  struct Case {
    float x, y;
  };
  for (const Case& c : {Case{0.1f, 0.5f}, Case{-0.4f, -0.3f}}) {
    SCOPED_TRACE(testing::Message() << "press at (" << c.x << ", " << c.y << ")");
    const size_t before = shots.size();
    HoldPointer(ScreenOfWorld(c.x, c.y));
    ReleasePointer();
    // The press lasts one frame, far less than the quarter second between pointer shots, so
    // exactly one ball may leave.
    ASSERT_EQ(shots.size(), before + 1);
    const engine::GameObjectPtr shot = shots.back().ball;
    const engine::Vector2 v = Body(shot)->velocity();
    // The launcher is at the origin, so the press point itself gives the direction: (-0.4, -0.3)
    // has length 0.5 and becomes (-0.8, -0.6).
    const engine::Vector2 towards = engine::Vector2{c.x, c.y}.Normalized();
    EXPECT_NEAR(v.x / v.Magnitude(), towards.x, 1e-3);
    EXPECT_NEAR(v.y / v.Magnitude(), towards.y, 1e-3);
    EXPECT_NEAR(v.Magnitude(), 3 / Body(shot)->mass, 1e-3) << "the camera's depth 0 keeps shots at full strength";
    Seconds(1);
  }
}

TEST_F(PlayFieldEndlessTest, InSurviveEveryHitIsWorthTenAndNoStarLights) {
  auto game = StartMode(GameTypes::Survive);
  HoldPointer(ClearOfBlocks(*game));
  std::vector<engine::GameObjectPtr> blocks = game->Blocks()->Values();
  ASSERT_FALSE(blocks.empty());
  const engine::GameObjectPtr tough = blocks.front();
  // Four contacts are coming, so the block needs health to spare: it must survive them to be hit
  // again.
  tough->GetComponent<GameBlock>()->SetHealth(50);
  ASSERT_EQ(TouchScript::record, 0);
  ShotHits(tough);
  EXPECT_EQ(TouchScript::record, 10);
  for (int i = 0; i < 3; ++i) {
    // A block destroyed: in a volley the next hits would be worth more.
    auto weak = BlockGenerator::CreateBlock(controller->gameObject(), "s", 1, {1, 1, 0}, 0);
    // The extra block is put on the game's board under its id, as the spawned ones are.
    game->Blocks()->TryAdd(weak->GetInstanceID(), weak);
    ShotHits(weak);
    // Destruction takes effect at the end of a frame, so the block still exists right after the
    // hit.
    Frames(1);
    EXPECT_FALSE(engine::Exists(weak));
    ShotHits(tough);
  }
  // Seven hits: one before the loop, then three rounds with one on a weak block and one on the
  // tough block. The tough block took four of them, 50 - 4 = 46.
  EXPECT_EQ(TouchScript::record, 10 * 7);
  EXPECT_EQ(HealthOf(tough), 46);
  Seconds(2);  // firing goes on
  ReleasePointer();
  // Shots fired during the wait may have hit something, so the exact score is open, but it still
  // has to be made of tens.
  EXPECT_EQ(TouchScript::record % 10, 0);
  EXPECT_TRUE(StarsDim()) << "no star lights in Survive";
}

TEST_F(PlayFieldEndlessTest, ABlockThatReachesTheLauncherEndsTheSurvivalGameAndItsBestScoreIsKept) {
  struct Case {
    const char* what;
    int hits;
    bool stored;  // becomes the stored Survive game
  };
  const Case cases[] = {
      {"the first game", 3, true},
      {"a lower score", 1, false},
      {"an equal score", 3, true},
      {"a higher score", 4, true},
  };
  std::shared_ptr<Game> best;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::Log::Clear();
    shots.clear();
    auto game = StartMode(GameTypes::Survive);
    const engine::GameObjectPtr block = game->Blocks()->Values().front();
    block->GetComponent<GameBlock>()->SetHealth(50);
    HoldPointer(ClearOfBlocks(*game));
    for (int i = 0; i < c.hits; ++i) ShotHits(block);
    ReleasePointer();
    ASSERT_EQ(TouchScript::record, 10 * c.hits);

    MoveNextToTheLauncher(block);
    ASSERT_TRUE(RunUntil([&] { return !controller->Playing(); }, 1)) << "the block never reached the launcher";
    EXPECT_EQ(Status(), c.stored && (!best || c.hits * 10 > best->Record()) ? "New best" : "Game over");
    EXPECT_EQ(Settings::GetExGame(GameTypes::Survive), c.stored ? game : best);
    EXPECT_EQ(engine::Log::Contains("Dooode"), !c.stored);
    if (c.stored) best = game;
    EXPECT_EQ(Settings::GetExGame(GameTypes::Survive)->Record(), best->Record());
    ExpectNothingLeft(*game);
  }
  // The stored game was saved with the end of each game.
  ReloadProgress();
  ASSERT_NE(Settings::GetExGame(GameTypes::Survive), nullptr);
  EXPECT_EQ(Settings::GetExGame(GameTypes::Survive)->Record(), 40);
}

// The counterpart of the losing cases: the bottom edge ends a level but not a survival game, and
// the launcher ends a survival game but not a level. Each block is put where the other mode would
// end.
TEST_F(PlayFieldEndlessTest, AGameEndsOnlyWhereItsModeSaysABlockMayNotGo) {
  struct Case {
    const char* what;
    GameTypes mode;
    engine::Vector3 at;  // where the block is put, in the field's units
  };
  const Case cases[] = {
      {"survival block on the bottom edge", GameTypes::Survive, {1, -4.52f, 0}},
      // Over the launcher at (0, -3.9), clear of the bottom edge below it.
      {"level block on the launcher", GameTypes::Main, {0, -3.6f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto game = c.mode == GameTypes::Main ? StartLevel(1, "s50") : StartMode(c.mode);
    const engine::GameObjectPtr block = game->Blocks()->Values().front();
    block->SetPosition(area->TransformPoint(c.at));
    // Half a second gives the game some thirty frames in which to notice the block and wrongly
    // end.
    Seconds(0.5f);
    EXPECT_TRUE(controller->Playing());
    EXPECT_TRUE(engine::Exists(block));
    controller->CancelGame(false);
    ExpectNothingLeft(*game);
  }
}
