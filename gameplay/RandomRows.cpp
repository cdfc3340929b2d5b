// The endless modes' blocks: a random top row for Classic, and for Survive a few blocks on a
// circle every period, creeping towards the launcher.
#include <cmath>

#include "board/BlockGenerator.h"
#include "board/Game.h"
#include "gameplay/MoveBlock.h"
#include "gameplay/TouchScript.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Screen.h"
#include "platform/render/Camera.h"

namespace {
// A block's width in its parent's units before the scene's survival scale (its template's).
constexpr float kSurviveBlockWidth = 0.51f;
// Draws of a spawn point before one that overlaps a block is taken anyway (a full circle).
constexpr int kSpawnTries = 32;

// Blocks are keyed by instance id. A ball's destroy and line items go through this map, so a block
// that is not entered would be missed by them.
void Enter(Game& game, const engine::GameObjectPtr& block) {
  if (game.Blocks()) game.Blocks()->TryAdd(block->GetInstanceID(), block);
}
}  // namespace

void TouchScript::CreateRandomBlocks() {
  if (!currentGame) return;
  engine::GameObjectPtr area = engine::GameObject::Find("GameArea");
  engine::Camera* camera = engine::Camera::main();
  if (!area || !camera) {
    engine::Log::Error("a random row needs an active GameArea and a main camera");
    return;
  }
  const engine::Vector3 corner = camera->ScreenToWorldPoint({static_cast<float>(engine::Screen::width()), 0, 0});
  // Mirrors the corner through the origin and divides by the area's scale to get its local units:
  // a corner at (2, -4) with a scale of 0.5 gives (-4, 8).
  const engine::Vector3 start = -corner / area->localScale.x;
  // The upper bound is exclusive, as the column draw into used[12] requires, so a row has 2 to 7
  // blocks.
  const int n = engine::Random::Range(2, 8);
  bool used[12] = {};
  for (int i = 0; i < n; ++i) {
    int column;
    // Draws again until the column is free. This ends because a row has fewer blocks than the 12
    // columns.
    do column = engine::Random::Range(0, 12);
    while (used[column]);
    used[column] = true;
    const int health = engine::Random::Range(1, 30);
    // Caught for each block, so one failure is logged and the rest of the row is still made.
    try {
      Enter(*currentGame, BlockGenerator::CreateBlock(gameObject(), "s", health, start, 0, column));
    } catch (const std::exception& e) {
      engine::Log::Error(std::string("a random block could not be made: ") + e.what());
    }
  }
}

engine::Vector2 TouchScript::FreeSpawnPoint() const {
  // A square block overlaps another whose centre is nearer than its own width on both axes.
  // A block made at a point stands half its template's width up and right of it.
  const float width = kSurviveBlockWidth * surviveBlockScale, offset = kSurviveBlockWidth / 2;
  engine::Vector2 at = randOnCircle(kSpawnRadius);
  for (int tries = 1; tries < kSpawnTries && currentGame && currentGame->Blocks(); ++tries) {
    bool clear = true;
    for (const auto& block : currentGame->Blocks()->Values()) {
      if (!engine::Exists(block)) continue;
      const engine::Vector3 p = block->localPosition;
      if (std::abs(p.x - at.x - offset) < width && std::abs(p.y - at.y - offset) < width) clear = false;
    }
    if (clear) break;
    at = randOnCircle(kSpawnRadius);
  }
  return at;
}

engine::Routine TouchScript::CheckSurvive(float milis) { return SpawnEvery(milis, 0); }

engine::Routine TouchScript::SpawnEvery(float milis, float firstWait) {
  if (firstWait > 0) co_await engine::WaitForSeconds{firstWait};
  for (;;) {
    SpawnSurviveBlocks();
    sinceSpawn_ = 0;
    KeepEndlessGame();
    co_await engine::WaitForSeconds{milis};
  }
}

void TouchScript::SpawnSurviveBlocks() {
  const int k = engine::Random::Range(1, 4);
  for (int i = 0; i < k && currentGame; ++i) {
    const int health = engine::Random::Range(1, 15);
    const engine::Vector2 at = FreeSpawnPoint();
    try {
      engine::GameObjectPtr block = BlockGenerator::CreateBlock(gameObject(), "s", health, {at.x, at.y, 0}, 0);
      block->localScale = block->localScale * surviveBlockScale;
      block->AddComponent<MoveBlock>();
      Enter(*currentGame, block);
    } catch (const std::exception& e) {
      engine::Log::Error(std::string("a survival block could not be made: ") + e.what());
    }
  }
}

engine::Vector2 TouchScript::randOnCircle(float radius) {
  // The bound is a full turn in radians, so all directions are equally likely: 0 gives (radius,
  // 0), a quarter turn (0, radius).
  const float a = engine::Random::Range(0.0f, 6.2831855f);
  return {std::cos(a) * radius, std::sin(a) * radius};
}
