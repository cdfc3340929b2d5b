// Saving and loading the player's record with 200 main levels, through the real device store.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "board/Game.h"
#include "gameplay/TouchScript.h"
#include "platform/app/Engine.h"
#include "platform/app/HeadlessBackend.h"
#include "platform/core/Log.h"
#include "platform/scene/Resources.h"
#include "platform/services/KeyValueStore.h"
#include "platform/ui/Image.h"
#include "progress/GameRecordAccess.h"
#include "progress/Settings.h"

namespace {

constexpr int kLevels = 200;

class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ballgame-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

// The scene objects LoadProggress looks up, a store in a temporary folder, and a record whose
// levels carry the game's real level texts.
struct ProgressScene {
  ProgressScene() {
    engine::Log::SetEcho(false);
    engine::GameObject::Create("IconButton")->AddComponent<engine::Image>();
    engine::GameObject::Create("Background")->AddComponent<TouchScript>();
    Settings::UseStore(std::make_shared<engine::KeyValueStore>((folder.path / "device.sqlite").string()));
    Settings::LoadProggress();
    const auto texts = engine::Resources::LoadAllTexts("Levels");
    for (int level = 1; level <= kLevels; ++level) {
      const std::string text = texts.empty() ? std::string() : texts[level % texts.size()].text;
      auto game = std::make_shared<Game>(GameTypes::Main, level, text, false);
      game->SetIsOpen(true);
      GameRecordAccess::SetMaxPoint(*game, 300 + level);
      game->SetRecord(200 + level);
      Settings::SetMainGame(game);
    }
    Settings::AddBallSkin("moon", 0);
    Settings::SaveSettings();
    engine::Log::Clear();
  }
  ~ProgressScene() {
    Settings::SetTouchScript(nullptr);
    Settings::UseStore(nullptr);
  }

  engine::Engine engine{std::make_unique<engine::HeadlessBackend>(1080, 1920)};
  BenchFolder folder;
};

void SetBytes(benchmark::State& state) {
  const auto bytes = Settings::GetProgress().ToJson().size();
  state.counters["record_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_ProgressSaveSettings(benchmark::State& state) {
  ProgressScene scene;
  for (auto _ : state) {
    Settings::SaveSettings();
    state.PauseTiming();
    engine::Log::Clear();
    state.ResumeTiming();
  }
  SetBytes(state);
}
BENCHMARK(BM_ProgressSaveSettings)->Unit(benchmark::kMicrosecond);

void BM_ProgressLoadProggress(benchmark::State& state) {
  ProgressScene scene;
  for (auto _ : state) {
    Settings::LoadProggress();
    state.PauseTiming();
    engine::Log::Clear();
    state.ResumeTiming();
  }
  if (Settings::GetProgress().mainGames.Count() != kLevels) state.SkipWithError("the record did not load");
  SetBytes(state);
}
BENCHMARK(BM_ProgressLoadProggress)->Unit(benchmark::kMicrosecond);

// The two halves without the store: how much of the above is JSON.
void BM_ProgressToJson(benchmark::State& state) {
  ProgressScene scene;
  for (auto _ : state) benchmark::DoNotOptimize(Settings::GetProgress().ToJson());
  SetBytes(state);
}
BENCHMARK(BM_ProgressToJson)->Unit(benchmark::kMicrosecond);

void BM_ProgressFromJson(benchmark::State& state) {
  ProgressScene scene;
  const std::string text = Settings::GetProgress().ToJson();
  for (auto _ : state) benchmark::DoNotOptimize(SavedProgress::FromJson(text));
  SetBytes(state);
}
BENCHMARK(BM_ProgressFromJson)->Unit(benchmark::kMicrosecond);

}  // namespace
