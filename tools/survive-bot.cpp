// Survive played by a bot that holds fire at the nearest block, re-aiming every shot: how long
// a game lasts, over SEEDS games (seeds 1 to SEEDS). With --idle the bot never fires. Prints
// each game's seconds, then the mean and the shortest and longest.
//
//   survive-bot [SEEDS] [--idle]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <numeric>
#include <vector>

#include "bench/PlayField.h"
#include "menus/ButtonActions.h"

namespace {
// A game that lasts this long is stopped and counted at this length.
constexpr float kLongest = 600;
// One re-aim per shot of the pointer's fire.
constexpr int kFramesPerShot = 15;
// Presses are made this far from the centre, inside the aim zone and clear of every control.
constexpr float kPressRadius = 0.3f;

float PlayOne(uint32_t seed, bool fire) {
  play::PlayField field(seed, "offline");
  ButtonActions::StartExtraMode(GameTypes::Survive);
  field.Frame();
  auto& input = field.engine.Input();
  float seconds = 0;
  for (int frame = 0; field.controller->Playing() && seconds < kLongest; ++frame) {
    if (fire && frame % kFramesPerShot == 0) {
      const Game* game = field.controller->CurrentGame().get();
      const engine::GameObject* nearest = nullptr;
      float best = 1e9f;
      for (const auto& block : game->Blocks()->Values()) {
        if (!engine::Exists(block)) continue;
        const engine::Vector3 p = block->Position();
        const float d = p.x * p.x + p.y * p.y;
        if (d < best) best = d, nearest = block.get();
      }
      input.PointerButton(0, false);
      field.Frame();
      seconds += play::PlayField::kFrame;
      if (nearest) {
        const engine::Vector3 p = nearest->Position();
        const engine::Vector2 dir = engine::Vector2{p.x, p.y}.Normalized();
        input.PointerMove(field.Screen({dir.x * kPressRadius, dir.y * kPressRadius, 0}));
        input.PointerButton(0, true);
      }
    }
    field.Frame();
    seconds += play::PlayField::kFrame;
  }
  return seconds;
}
}  // namespace

int main(int argc, char** argv) {
  int seeds = 40;
  bool fire = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--idle") == 0)
      fire = false;
    else
      seeds = std::atoi(argv[i]);
  }
  if (seeds < 1) {
    std::fprintf(stderr, "usage: survive-bot [SEEDS] [--idle]\n");
    return 2;
  }
  try {
    std::vector<float> lasted;
    for (int s = 1; s <= seeds; ++s) {
      lasted.push_back(PlayOne(static_cast<uint32_t>(s), fire));
      std::printf("seed %d: %.1f s\n", s, lasted.back());
    }
    const float mean = std::accumulate(lasted.begin(), lasted.end(), 0.0f) / lasted.size();
    std::printf("%s over %d games: mean %.1f s, shortest %.1f s, longest %.1f s\n", fire ? "firing" : "idle", seeds,
                mean, *std::min_element(lasted.begin(), lasted.end()), *std::max_element(lasted.begin(), lasted.end()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "survive-bot: %s\n", e.what());
    return 2;
  }
}
