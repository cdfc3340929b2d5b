// The real play field: the shipped scene headless at 1080x1920, played through a finger.
//   BM_Volley200     every frame of a 200-ball volley on the densest shipped level, from the
//                    release to the end of the turn: p50 and p99, and how much of it is Box2D's
//                    (/aim:0 at the lowest block, /aim:1 at seeded random angles)
//   BM_BallsInFlight 25 to 500 balls all in flight at once on that board, at 1x and 3x, beside
//                    the same bodies with no ball-to-ball test (the floor) in the same run
//   BM_LevelPlay     whole levels played headless, a volley at a random angle as soon as the
//                    last one ends, from the start to the win or loss: play per wall second
// Frame times are wall time around Engine::Frame; Box2D's share is the time inside
// b2World::Step during those frames (Box2DStepClock, whose own two clock reads a sub-step are in
// the frame), the rest is the engine's and the game's. Scene loading and level start-up are
// not timed.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/Box2DStepClock.h"
#include "bench/PlayField.h"
#include "board/GameBlock.h"
#include "gameplay/Ball.h"
#include "platform/physics/Collider2D.h"

namespace {

using Clock = std::chrono::steady_clock;
using play::PlayField;

constexpr int kVolleyBalls = 200;
// A turn that has not ended after this many frames is taken for a hang.
constexpr int kMaxTurnFrames = 60 * 60 * 10;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Per-frame figures of one or more runs.
class FrameLog {
 public:
  // One frame, timed, with Box2D's part of it.
  void Frame(PlayField& field) {
    const bench::Box2DStepTotals before = bench::Box2DStepClock::Totals();
    const Clock::time_point start = Clock::now();
    field.Frame();
    const double seconds = Seconds(start, Clock::now());
    const bench::Box2DStepTotals after = bench::Box2DStepClock::Totals();
    frames_.push_back(seconds);
    box2d_ += after.seconds - before.seconds;
    toi_ += after.toiSeconds - before.toiSeconds;
    total_ += seconds;
  }
  size_t Count() const { return frames_.size(); }
  double Total() const { return total_; }
  double Box2DMeanUs() const { return box2d_ / static_cast<double>(std::max<size_t>(frames_.size(), 1)) * 1e6; }
  // Nearest-rank percentile, in microseconds.
  double PercentileUs(double p) {
    if (frames_.empty()) return 0;
    std::vector<double> sorted = frames_;
    std::sort(sorted.begin(), sorted.end());
    const size_t rank = static_cast<size_t>(std::ceil(p / 100 * static_cast<double>(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1] * 1e6;
  }
  void Report(benchmark::State& state) {
    const double n = static_cast<double>(std::max<size_t>(frames_.size(), 1));
    state.counters["frames"] = static_cast<double>(frames_.size());
    state.counters["p50_us"] = PercentileUs(50);
    state.counters["p99_us"] = PercentileUs(99);
    state.counters["max_us"] = PercentileUs(100);
    state.counters["mean_us"] = total_ / n * 1e6;
    state.counters["box2d_us"] = box2d_ / n * 1e6;
    state.counters["outside_box2d_us"] = (total_ - box2d_) / n * 1e6;
    state.counters["outside_box2d_pct"] = total_ > 0 ? 100 * (total_ - box2d_) / total_ : 0;
    state.counters["toi_us"] = toi_ / n * 1e6;
    state.counters["toi_pct"] = total_ > 0 ? 100 * toi_ / total_ : 0;
  }

 private:
  std::vector<double> frames_;
  double total_ = 0, box2d_ = 0, toi_ = 0;
};

class Counting {
 public:
  Counting() { bench::Box2DStepClock::SetCounting(true); }
  ~Counting() { bench::Box2DStepClock::SetCounting(false); }
};

struct Levels {
  std::vector<play::ShippedLevel> all = play::ShippedLevels();
  const play::ShippedLevel* densest = play::DensestLevel(all);
  std::string Name(const play::ShippedLevel& l) const {
    return "level " + std::to_string(l.level) + " (" + std::to_string(l.filledCells) + " cells)";
  }
};

// ---- a 200-ball volley ----

// /aim:0 at the lowest block; /aim:1 at an angle drawn from the game's seeded generator, one
// per run. Balls leave the launcher a quarter of a second apart, so how many are in flight at
// once depends on how long the aim keeps them among the blocks.
void BM_Volley200(benchmark::State& state) {
  const bool random = state.range(0) == 1;
  Levels levels;
  if (!levels.densest) return state.SkipWithError("no shipped level");
  FrameLog log;
  size_t launched = 0, blocksAtStart = 0, blocksBroken = 0, peak = 0;
  double inFlight = 0;
  bool gameOver = false;
  std::string angles;
  uint32_t seed = 1;
  for (auto _ : state) {
    PlayField field(seed++);
    Settings::GetProgress().balls = kVolleyBalls;
    auto game = field.StartLevel(*levels.densest);
    blocksAtStart = game->Blocks()->Count();
    if (!field.controller->Playing() || blocksAtStart == 0) return state.SkipWithError("the level did not start");
    const PlayField::AimRange range = field.Aimable();
    const float angle = random ? engine::Random::Range(range.low, range.high) : field.AngleToLowestBlock(*game);
    angles += (angles.empty() ? "" : " ") + std::to_string(static_cast<int>(std::lround(angle * 57.29578f)));
    field.Aim(angle);

    std::unordered_set<int> balls;
    const double before = log.Total();
    {
      Counting counting;
      log.Frame(field);  // the release
      if (!field.controller->VolleyInPlay()) return state.SkipWithError("the release did not start a volley");
      for (int frame = 0; field.controller->VolleyInPlay(); ++frame) {
        if (frame == kMaxTurnFrames) return state.SkipWithError("the turn never ended");
        for (const auto& b : TouchScript::balls) balls.insert(b->GetInstanceID());
        inFlight += static_cast<double>(TouchScript::balls.size());
        peak = std::max(peak, TouchScript::balls.size());
        log.Frame(field);
      }
    }
    state.SetIterationTime(log.Total() - before);
    launched = std::max(launched, balls.size());
    blocksBroken = std::max(blocksBroken, blocksAtStart - game->Blocks()->Count());
    gameOver = gameOver || !field.controller->Playing();
  }
  log.Report(state);
  state.counters["balls"] = static_cast<double>(launched);
  state.counters["in_flight_mean"] = inFlight / static_cast<double>(std::max<size_t>(log.Count(), 1));
  state.counters["in_flight_peak"] = static_cast<double>(peak);
  state.SetLabel(levels.Name(*levels.densest) + ", aimed at " + angles + " deg, up to " + std::to_string(blocksBroken) +
                 " of " + std::to_string(blocksAtStart) + " blocks broken" + (gameOver ? ", game over" : ""));
}
BENCHMARK(BM_Volley200)->ArgName("aim")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// ---- balls in flight ----

constexpr int kRounds = 8;
constexpr int kRoundFrames = 30;

// Balls of the game's template, all in flight at once over the free part of the board: each
// starts where no block or item is and is launched as a volley launches it, in a direction of
// its own. Balls pass through one another, so they may start on top of one another, as a volley
// leaves its launcher. The bottom edge is made a plain wall, the launcher put away and the
// blocks made too sturdy to break, so that every ball stays in flight on the whole board.
struct Crowd {
  std::vector<engine::GameObjectPtr> balls;

  Crowd(PlayField& field, const Game& game, int count) {
    if (engine::GameObject* bottom = field.area->FindChild("Bottom")) bottom->tag = "Untagged";
    if (TouchScript::startBall) TouchScript::startBall->SetActive(false);
    const engine::GameObjectPtr original = engine::Resources::LoadTemplate("Prefabs/Ball");
    if (!original) return;

    // The inside faces of the walls, in the field's units (content/Scenes/README.md).
    constexpr int32_t kSturdy = 1000000;
    constexpr float kSide = 2.8125f, kTop = 3.9635f, kBottom = -4.02f, kRadius = 0.12f, kGap = 0.01f;
    const float blockReach = 0.51f * 0.45f + kRadius + kGap;
    std::vector<engine::Vector3> taken;
    for (const auto& b : game.Blocks()->Values()) {
      taken.push_back(b->localPosition);
      if (auto* block = b->GetComponent<GameBlock>()) block->SetHealth(kSturdy);
    }
    if (game.Items())
      for (const auto& i : *game.Items()) taken.push_back(i->localPosition);
    std::mt19937 random(42);
    std::uniform_real_distribution<float> x(-kSide + kRadius + kGap, kSide - kRadius - kGap);
    std::uniform_real_distribution<float> y(kBottom + kRadius + kGap, kTop - kRadius - kGap);
    std::uniform_real_distribution<float> turn(0, 6.2831853f);
    const float speed = static_cast<float>(field.controller->speed);
    for (int attempts = 0; static_cast<int>(balls.size()) < count && attempts < 1000000; ++attempts) {
      const engine::Vector3 p{x(random), y(random), 0};
      if (std::any_of(taken.begin(), taken.end(), [&](const engine::Vector3& b) {
            return std::abs(p.x - b.x) < blockReach && std::abs(p.y - b.y) < blockReach;
          }))
        continue;
      engine::GameObjectPtr ball = engine::Instantiate(original, field.area.get());
      ball->localPosition = p;
      const float a = turn(random);
      if (auto* b = ball->GetComponent<Ball>()) b->StartMove(engine::Vector2{std::cos(a), std::sin(a)} * speed);
      balls.push_back(ball);
    }
  }
  // On: balls meet one another as the game has them (their grid circles). Off: the same bodies
  // with no ball-to-ball test at all, the floor the meeting is measured against.
  void SetMeeting(bool on) {
    for (const auto& ball : balls)
      for (const auto& c : ball->Components())
        if (auto* collider = dynamic_cast<engine::Collider2D*>(c.get()); collider && collider->isTrigger)
          collider->SetEnabled(on);
  }
  int InFlight() const {
    return static_cast<int>(std::count_if(balls.begin(), balls.end(), [](const auto& b) {
      const auto* ball = b->template GetComponent<Ball>();
      return engine::Exists(b) && b->activeSelf() && ball && !ball->readyToDel;
    }));
  }
};

// /balls:N/speed:S — N balls in flight on the densest shipped level at the game's speed-up S
// (1: one physics sub-step a frame, 3: three). Rounds of 30 frames alternate between the balls
// meeting one another and the floor (no ball-to-ball test), so both share the machine's load.
// p50/p99 of each and their ratio; box2d_us is the bare Box2D step of the same bodies.
void BM_BallsInFlight(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const float speed = static_cast<float>(state.range(1));
  Levels levels;
  if (!levels.densest) return state.SkipWithError("no shipped level");
  FrameLog meeting, floor;
  int inFlight = count;
  for (auto _ : state) {
    PlayField field;
    auto game = field.StartLevel(*levels.densest);
    Crowd crowd(field, *game, count);
    if (static_cast<int>(crowd.balls.size()) != count) return state.SkipWithError("no room for the balls");
    engine::Time::SetTimeScale(speed);
    field.Frame();  // the colliders go live 0.01 s after the launch
    field.Frame();
    const double before = meeting.Total() + floor.Total();
    for (int round = 0; round < kRounds; ++round)
      for (bool on : {true, false}) {
        crowd.SetMeeting(on);
        field.Frame();  // the switch is not timed
        FrameLog& log = on ? meeting : floor;
        Counting counting;
        for (int i = 0; i < kRoundFrames; ++i) log.Frame(field);
        inFlight = std::min(inFlight, crowd.InFlight());
      }
    state.SetIterationTime(meeting.Total() + floor.Total() - before);
  }
  meeting.Report(state);
  const double floorP50 = floor.PercentileUs(50), floorP99 = floor.PercentileUs(99);
  state.counters["floor_p50_us"] = floorP50;
  state.counters["floor_p99_us"] = floorP99;
  state.counters["floor_box2d_us"] = floor.Box2DMeanUs();
  state.counters["x_floor_p50"] = floorP50 > 0 ? meeting.PercentileUs(50) / floorP50 : 0;
  state.counters["x_floor_p99"] = floorP99 > 0 ? meeting.PercentileUs(99) / floorP99 : 0;
  state.counters["in_flight"] = inFlight;
  state.SetLabel(std::to_string(inFlight) + " of " + std::to_string(count) + " balls in flight at " +
                 std::to_string(static_cast<int>(speed)) + "x, " + levels.Name(*levels.densest));
}
BENCHMARK(BM_BallsInFlight)
    ->ArgNames({"balls", "speed"})
    ->ArgsProduct({{25, 50, 100, 200, 300, 500}, {1, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// ---- whole levels ----

// A game played to its end: a volley as soon as the last one has ended.
void BM_LevelPlay(benchmark::State& state) {
  Levels levels;
  const play::ShippedLevel* level = state.range(0) == 0 ? play::LevelNumber(levels.all, 1) : levels.densest;
  if (!level) return state.SkipWithError("no such shipped level");
  long frames = 0, volleys = 0;
  double gameSeconds = 0, wall = 0;
  bool won = false;
  for (auto _ : state) {
    PlayField field(11);
    auto game = field.StartLevel(*level);
    if (!field.controller->Playing()) return state.SkipWithError("the level did not start");
    const Clock::time_point start = Clock::now();
    const double gameStart = engine::Time::preciseTime();
    long played = 0;
    while (field.controller->Playing()) {
      if (played > kMaxTurnFrames * 20L) return state.SkipWithError("the game never ended");
      const bool aiming = !field.controller->VolleyInPlay();
      if (aiming) {
        const PlayField::AimRange range = field.Aimable();
        field.Aim(engine::Random::Range(range.low, range.high));
        played += 2;
      }
      field.Frame();
      ++played;
      // A board moved onto the bottom edge ends the game a frame after the turn: that release fires nothing.
      if (aiming && field.controller->VolleyInPlay()) ++volleys;
    }
    const double seconds = Seconds(start, Clock::now());
    state.SetIterationTime(seconds);
    wall += seconds;
    frames += played;
    gameSeconds += engine::Time::preciseTime() - gameStart;
    won = game->Finished();
  }
  const double playSeconds = static_cast<double>(frames) * PlayField::kFrame;
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
  state.counters["volleys"] = static_cast<double>(volleys) / static_cast<double>(state.iterations());
  state.counters["play_s"] = playSeconds / static_cast<double>(state.iterations());
  state.counters["x_realtime"] = playSeconds / wall;
  state.counters["x_gametime"] = gameSeconds / wall;
  state.SetLabel(levels.Name(*level) + (won ? ", won" : ", lost"));
}
BENCHMARK(BM_LevelPlay)
    ->ArgName("densest")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

}  // namespace
