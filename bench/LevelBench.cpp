// Level start cost: building the board from a level text.
//   BM_LoadLargestLevel  the shipped level with the most objects
//   BM_LoadAllLevels     every shipped level once, one after another
//   BM_LoadLargeLevel    N good cells, eleven to a row
//   BM_RefuseLargeLevel  the same N cells and one bad cell after them: the load
//                        reads them all, builds nothing and refuses the level
//   BM_TakeDownFreshLevel N cells built and destroyed at once, before any frame: the loader's
//                        clean-up when building fails half-way
// Clearing the board between loads is not timed.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "board/Game.h"
#include "board/LevelText.h"
#include "platform/app/Engine.h"
#include "platform/app/HeadlessBackend.h"
#include "platform/core/Log.h"
#include "platform/render/Camera.h"
#include "platform/scene/Resources.h"
#include "platform/scene/Scene.h"

namespace {

using namespace engine;

struct Board {
  Engine engine{std::make_unique<HeadlessBackend>(1080, 1920)};
  GameObjectPtr holder;
  Board() {
    Log::SetEcho(false);
    auto camera = GameObject::Create("Main Camera");
    camera->tag = "MainCamera";
    camera->AddComponent<Camera>()->orthographicSize = 5;
    auto area = GameObject::Create("GameArea");
    holder = GameObject::Create("Blocks", area.get());
  }
  // A frame after the clearing lets the scene drop the components that left it.
  void Clear() {
    for (const auto& child : std::vector<GameObjectPtr>(holder->Children())) Destroy(child);
    engine.Frame(1.0f / 60.0f);
  }
};

int Objects(const std::string& text) {
  int n = 0;
  for (auto row : LevelText::Split(text, '\n'))
    for (auto cell : LevelText::Split(row, ';')) n += LevelText::IsFilled(cell);
  return n;
}

std::vector<std::shared_ptr<Game>> ShippedGames() {
  std::vector<std::shared_ptr<Game>> games;
  for (const auto& level : Resources::LoadAllTexts("Levels"))
    games.push_back(std::make_shared<Game>(GameTypes::Main, LevelText::ParseHealth(level.name), level.text, false));
  return games;
}

void BM_LoadLargestLevel(benchmark::State& state) {
  Board board;
  auto games = ShippedGames();
  if (games.empty()) return state.SkipWithError("no levels");
  std::shared_ptr<Game> largest = games.front();
  for (const auto& g : games)
    if (Objects(g->fileText) > Objects(largest->fileText)) largest = g;
  for (auto _ : state) {
    if (!largest->LoadLevelFromFile(';')) return state.SkipWithError("level does not load");
    state.PauseTiming();
    board.Clear();
    state.ResumeTiming();
  }
  state.SetLabel("level " + std::to_string(largest->Level()) + ", " + std::to_string(Objects(largest->fileText)) +
                 " objects");
  state.SetItemsProcessed(state.iterations() * Objects(largest->fileText));
}
BENCHMARK(BM_LoadLargestLevel)->Unit(benchmark::kMicrosecond);

void BM_LoadAllLevels(benchmark::State& state) {
  Board board;
  auto games = ShippedGames();
  int objects = 0;
  for (const auto& g : games) objects += Objects(g->fileText);
  for (auto _ : state) {
    for (const auto& game : games) {
      if (!game->LoadLevelFromFile(';')) return state.SkipWithError("a level does not load");
      state.PauseTiming();
      board.Clear();
      state.ResumeTiming();
    }
  }
  state.SetLabel(std::to_string(games.size()) + " levels, " + std::to_string(objects) + " objects");
  state.SetItemsProcessed(state.iterations() * objects);
}
BENCHMARK(BM_LoadAllLevels)->Unit(benchmark::kMillisecond);

// `cells` square blocks, eleven to a row, and when `broken` one cell whose kind names nothing.
std::string LargeLevel(int cells, bool broken) {
  std::string text;
  for (int i = 0; i < cells; ++i) {
    text += "s1";
    text += (i + 1) % 11 == 0 ? '\n' : ';';
  }
  if (broken) text += "x1t";
  return text;
}

void BM_LoadLargeLevel(benchmark::State& state) {
  Board board;
  const int cells = static_cast<int>(state.range(0));
  auto game = std::make_shared<Game>(GameTypes::Main, 2, LargeLevel(cells, false), false);
  for (auto _ : state) {
    if (!game->LoadLevelFromFile(';')) return state.SkipWithError("level does not load");
    state.PauseTiming();
    board.Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * cells);
}
BENCHMARK(BM_LoadLargeLevel)->Arg(8000)->Arg(16000)->Arg(32000)->Unit(benchmark::kMillisecond);

void BM_RefuseLargeLevel(benchmark::State& state) {
  Board board;
  const int cells = static_cast<int>(state.range(0));
  auto game = std::make_shared<Game>(GameTypes::Main, 2, LargeLevel(cells, true), false);
  for (auto _ : state) {
    if (game->LoadLevelFromFile(';')) return state.SkipWithError("the broken level loads");
    state.PauseTiming();
    if (board.holder->ChildCount() != 0) return state.SkipWithError("the refused level left objects behind");
    board.Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * cells);
}
BENCHMARK(BM_RefuseLargeLevel)->Arg(8000)->Arg(16000)->Arg(32000)->Unit(benchmark::kMillisecond);

}  // namespace

void BM_TakeDownFreshLevel(benchmark::State& state) {
  Board board;
  const int cells = static_cast<int>(state.range(0));
  auto game = std::make_shared<Game>(GameTypes::Main, 2, LargeLevel(cells, false), false);
  for (auto _ : state) {
    state.PauseTiming();
    if (!game->LoadLevelFromFile(';')) return state.SkipWithError("level does not load");
    const std::vector<GameObjectPtr> built(board.holder->Children());
    state.ResumeTiming();
    for (const auto& object : built) object->GetScene()->DestroyImmediate(object);
    state.PauseTiming();
    board.Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * cells);
}
BENCHMARK(BM_TakeDownFreshLevel)->Arg(8000)->Arg(16000)->Arg(32000)->Unit(benchmark::kMillisecond);
