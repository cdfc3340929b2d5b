// A game is a function of its seed and its inputs: two runs of the same script on fresh scenes
// end alike, to the bit.
#include <ostream>
#include <tuple>

#include "tests/gameplay/PlayFieldFixture.h"

namespace {
struct Outcome {
  int score = 0;
  std::vector<std::tuple<float, float, int>> blocks;  // x, y, health, in board order
  engine::Vector3 launcher;
  bool playing = false;
  int launched = 0;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  out << "score " << o.score << ", launcher (" << o.launcher.x << ", " << o.launcher.y << "), " << o.launched
      << " balls launched, " << (o.playing ? "playing" : "over") << ", blocks:";
  for (const auto& [x, y, health] : o.blocks) out << " (" << x << ", " << y << ": " << health << ")";
  return out;
}

// One run: the shipped scene loaded afresh, the record in a store of its own.
class Run : public PlayFieldTest {
 public:
  void TestBody() override {}

  Outcome Play(uint32_t seed, GameTypes mode) {
    engine::Random::InitState(seed);
    SetBalls(6);
    std::shared_ptr<Game> game;
    if (mode == GameTypes::Main) {
      auto level = Settings::GetMainGame(5);
      EXPECT_NE(level, nullptr);
      if (!level) return {};
      game = StartLevel(5, level->fileText);
    } else {
      game = StartMode(mode);
    }
    // Three turns: a tap, a drag and a click of the pointer, each to another side.
    Tap(ScreenOfWorld(0.35f, 0.1f));
    EndOfTurn();
    Drag(ScreenOfWorld(-0.1f, 0.2f), ScreenOfWorld(-0.45f, -0.3f));
    EndOfTurn();
    Click(ScreenOfWorld(0.2f, 0.6f));
    EndOfTurn();

    Outcome o;
    o.score = TouchScript::record;
    for (const auto& block : BlocksOf(*game)) o.blocks.emplace_back(block->localPosition.x, block->localPosition.y, HealthOf(block));
    o.launcher = TouchScript::startBall->localPosition;
    o.playing = controller->Playing();
    o.launched = static_cast<int>(volley.size());
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    return o;
  }

 private:
  void EndOfTurn() {
    EXPECT_TRUE(RunUntil([&] { return !controller->VolleyInPlay(); }, 60)) << "a turn that never ends";
  }
};

Outcome PlayOnce(uint32_t seed, GameTypes mode) {
  Run run;
  return run.Play(seed, mode);
}
}  // namespace

TEST(PlayFieldReplay, TheSameSeedAndInputsPlayTheSameGame) {
  for (GameTypes mode : {GameTypes::Main, GameTypes::Classic}) {
    SCOPED_TRACE(mode == GameTypes::Main ? "level 5" : "Classic");
    const Outcome first = PlayOnce(5, mode), second = PlayOnce(5, mode);
    EXPECT_EQ(first, second);
    // Something was played: the volleys scored and moved the launcher.
    EXPECT_EQ(first.launched, 18);
    EXPECT_GT(first.score, 0);
    EXPECT_NE(first.launcher.x, 0);
    EXPECT_FALSE(first.blocks.empty());
  }
  // In Classic the seed makes the rows, and so the game.
  EXPECT_NE(PlayOnce(5, GameTypes::Classic), PlayOnce(6, GameTypes::Classic));
}
